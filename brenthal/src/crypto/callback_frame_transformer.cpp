/*
 * Stores and looks up the callbacks under one mutex. callback_for() returns a counted reference,
 * so a callback stays alive for its caller even when another thread unregisters it meanwhile.
 */
#include "brenthal/src/crypto/callback_frame_transformer.h"

#include <utility>

namespace brenthal {

void CallbackFrameTransformer::RegisterTransformedFrameCallback(
    rtc::scoped_refptr<webrtc::TransformedFrameCallback> callback) {
  webrtc::MutexLock lock(&mutex_);
  callback_ = std::move(callback);
}

void CallbackFrameTransformer::RegisterTransformedFrameSinkCallback(
    rtc::scoped_refptr<webrtc::TransformedFrameCallback> callback, uint32_t ssrc) {
  webrtc::MutexLock lock(&mutex_);
  sink_callbacks_[ssrc] = std::move(callback);
}

void CallbackFrameTransformer::UnregisterTransformedFrameCallback() {
  webrtc::MutexLock lock(&mutex_);
  callback_ = nullptr;
}

void CallbackFrameTransformer::UnregisterTransformedFrameSinkCallback(uint32_t ssrc) {
  webrtc::MutexLock lock(&mutex_);
  sink_callbacks_.erase(ssrc);
}

rtc::scoped_refptr<webrtc::TransformedFrameCallback> CallbackFrameTransformer::callback_for(
    uint32_t ssrc) {
  webrtc::MutexLock lock(&mutex_);
  // An entry registered with a null callback counts as not set, so its frames go to the stream's
  // callback.
  if (auto it = sink_callbacks_.find(ssrc); it != sink_callbacks_.end() && it->second) {
    return it->second;
  }
  return callback_;
}

}  // namespace brenthal
