// Bridge-internal: hands a frame cryptor's state changes, as libwebrtc's side reports them, to
// the engine side's observer (the state passed on as its number). Owns that observer.
#pragma once

#include <memory>
#include <string>

#include "brenthal/src/crypto/frame_cryptor.h"
#include "brenthal/src/crypto/frame_cryptor_transformer.h"

namespace brenthal {

class NativeFrameCryptorObserver : public crypto::FrameCryptionObserver {
 public:
  NativeFrameCryptorObserver(std::unique_ptr<RtcFrameCryptorObserverWrapper> observer,
                             const FrameCryptor* cryptor)
      : observer_(std::move(observer)), cryptor_(cryptor) {}

  void on_frame_cryption_state_change(const std::string& participant_id,
                                      crypto::FrameCryptionState state) override {
    observer_->on_frame_cryption_state_change(participant_id, static_cast<int>(state));
  }

 private:
  const std::unique_ptr<RtcFrameCryptorObserverWrapper> observer_;
  const FrameCryptor* const cryptor_;  // the cryptor it belongs to; not owned

 public:
  [[nodiscard]] const FrameCryptor* cryptor() const { return cryptor_; }
};

}  // namespace brenthal
