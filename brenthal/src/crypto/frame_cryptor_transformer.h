// Bridge-internal: the frame transformer that encrypts one sender's encoded frames or decrypts
// one receiver's, with the keys of a participant's key ring.
//
// An encrypted frame is: the first bytes in the clear (the codec's header, which packetisers
// and depacketisers read: 1 byte of audio, 10 of a video key frame, 3 of other video frames),
// the AES-GCM ciphertext of the rest with its tag (the clear bytes are its additional data),
// the IV (12 bytes), the IV's length (1 byte) and the key index (1 byte). While switched off,
// frames pass untouched. A receiver drops a frame it cannot decrypt; the cryptor's state
// (reported to the observer on every change) says why.
//
// libwebrtc calls Transform on its media threads; the switch, the key index and the observer
// may change from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "api/frame_transformer_interface.h"
#include "api/scoped_refptr.h"
#include "brenthal/src/crypto/callback_frame_transformer.h"
#include "brenthal/src/crypto/frame_crypto_types.h"
#include "brenthal/src/crypto/frame_key_provider.h"

namespace brenthal::crypto {

class FrameCryptionObserver : public rtc::RefCountInterface {
 public:
  virtual void on_frame_cryption_state_change(const std::string& participant_id,
                                              FrameCryptionState state) = 0;
};

class FrameCryptorTransformer : public CallbackFrameTransformer {
 public:
  enum class Direction { Send, Receive };

  FrameCryptorTransformer(std::string participant_id, CryptorMediaType media_type,
                          CryptorAlgorithm algorithm, std::shared_ptr<FrameKeyProvider> keys,
                          Direction direction);

  void Transform(std::unique_ptr<webrtc::TransformableFrameInterface> frame) override;

  void set_enabled(bool enabled) { enabled_.store(enabled); }
  [[nodiscard]] bool enabled() const { return enabled_.load(); }
  // The key a sender encrypts with (0 to 255).
  void set_key_index(uint8_t index) { key_index_.store(index); }
  void register_observer(rtc::scoped_refptr<FrameCryptionObserver> observer);
  void unregister_observer();
  [[nodiscard]] FrameCryptionState state() const;

 private:
  bool encrypt(webrtc::TransformableFrameInterface& frame);
  bool decrypt(webrtc::TransformableFrameInterface& frame);
  std::size_t clear_prefix(const webrtc::TransformableFrameInterface& frame) const;
  void set_state(FrameCryptionState state);

  const std::string participant_id_;
  const CryptorMediaType media_type_;
  const CryptorAlgorithm algorithm_;
  const std::shared_ptr<FrameKeyProvider> keys_;
  const Direction direction_;
  std::atomic<bool> enabled_{false};
  std::atomic<uint8_t> key_index_{0};

  mutable std::mutex mutex_;
  rtc::scoped_refptr<FrameCryptionObserver> observer_;  // guarded by mutex_
  FrameCryptionState state_ = FrameCryptionState::New;  // guarded by mutex_
};

}  // namespace brenthal::crypto
