// End-to-end encryption of one RTP sender's or receiver's media. A FrameCryptor makes the
// frame transformer for it with the participant's keys, installs it at once (switched off, so
// frames pass in the clear until `set_enabled(true)`), reports the transformer's state changes
// to an observer, and can chain the packet trailer after (sending) or before (receiving) the
// encryption, so the trailer stays readable without the key.
//
//   auto cryptor = new_frame_cryptor_for_rtp_sender(runtime, "alice", 0, keys, sender);
//   cryptor->register_observer(std::make_unique<MyObserver>());
//   cryptor->attach_packet_trailer(trailer);   // optional
//   cryptor->set_enabled(true);
//
// Keys are never handled here: the caller's key provider is handed on unchanged. Any thread;
// frames never take the cryptor's mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "brenthal/src/crypto/frame_crypto_types.h"
#include "brenthal/src/runtime/native_ref.h"

namespace webrtc {
class RtpReceiverInterface;
class RtpSenderInterface;
}  // namespace webrtc

namespace brenthal {

namespace crypto {
class FrameCryptorTransformer;
class FrameKeyProvider;
}  // namespace crypto

class ChainedFrameTransformer;
class NativeFrameCryptorObserver;
class PacketTrailerHandler;
class RtcRuntime;
class RtpReceiver;
class RtpSender;

// The engine side's observer of a cryptor's state changes; called on libwebrtc's threads.
class RtcFrameCryptorObserverWrapper {
 public:
  virtual ~RtcFrameCryptorObserverWrapper() = default;
  virtual void on_frame_cryption_state_change(std::string participant_id, int state) = 0;
};

// 1 is AES-CBC; every other value, 0 included, AES-GCM.
[[nodiscard]] crypto::CryptorAlgorithm to_frame_cryptor_algorithm(uint32_t algorithm);

class FrameCryptor {
 public:
  // Bridge-internal: use new_frame_cryptor_for_rtp_sender / _receiver.
  FrameCryptor(std::shared_ptr<RtcRuntime> runtime, std::string participant_id, uint32_t algorithm,
               std::shared_ptr<crypto::FrameKeyProvider> key_provider,
               webrtc::RtpSenderInterface* sender, webrtc::RtpReceiverInterface* receiver);
  ~FrameCryptor();
  FrameCryptor(const FrameCryptor&) = delete;
  FrameCryptor& operator=(const FrameCryptor&) = delete;

  void set_enabled(bool enabled);
  [[nodiscard]] bool enabled() const;
  // Replaces (and releases) an earlier observer.
  void register_observer(std::unique_ptr<RtcFrameCryptorObserverWrapper> observer);
  // Installs the chain of encryption and trailer in place of the plain transformer; an empty
  // handler (or one without a transformer) changes nothing.
  void attach_packet_trailer(const std::shared_ptr<PacketTrailerHandler>& handler);

  [[nodiscard]] const std::string& participant_id() const { return participant_id_; }
  [[nodiscard]] crypto::CryptorMediaType media_type() const { return media_type_; }
  // Bridge-internal, for tests and the chain.
  [[nodiscard]] crypto::FrameCryptorTransformer* transformer() const { return transformer_.get(); }

 private:
  std::shared_ptr<RtcRuntime> runtime_;
  std::string participant_id_;
  mutable std::mutex mutex_;
  crypto::CryptorMediaType media_type_;
  NativeRef<crypto::FrameCryptorTransformer> transformer_;
  std::shared_ptr<crypto::FrameKeyProvider> key_provider_;
  NativeRef<webrtc::RtpSenderInterface> sender_;
  NativeRef<webrtc::RtpReceiverInterface> receiver_;
  NativeRef<NativeFrameCryptorObserver> observer_;  // guarded by mutex_
  NativeRef<ChainedFrameTransformer> chain_;
};

[[nodiscard]] std::shared_ptr<FrameCryptor> new_frame_cryptor_for_rtp_sender(
    std::shared_ptr<RtcRuntime> runtime, std::string participant_id, uint32_t algorithm,
    std::shared_ptr<crypto::FrameKeyProvider> key_provider, const RtpSender& sender);
[[nodiscard]] std::shared_ptr<FrameCryptor> new_frame_cryptor_for_rtp_receiver(
    std::shared_ptr<RtcRuntime> runtime, std::string participant_id, uint32_t algorithm,
    std::shared_ptr<crypto::FrameKeyProvider> key_provider, const RtpReceiver& receiver);

}  // namespace brenthal
