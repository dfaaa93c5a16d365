// Bridge-internal: the part of a frame transformer that keeps where libwebrtc wants its
// transformed frames: one callback for the whole stream, or one for an SSRC, which is used for
// that SSRC's frames while it is set.
//
// libwebrtc registers and unregisters on its threads; callback_for() runs on any thread. The
// lock guards only the callbacks and is released before a callback is called.
#pragma once

#include <cstdint>
#include <map>

#include "api/frame_transformer_interface.h"
#include "api/scoped_refptr.h"
#include "rtc_base/synchronization/mutex.h"

namespace brenthal {

class CallbackFrameTransformer : public webrtc::FrameTransformerInterface {
 public:
  void RegisterTransformedFrameCallback(
      rtc::scoped_refptr<webrtc::TransformedFrameCallback> callback) override;
  void RegisterTransformedFrameSinkCallback(
      rtc::scoped_refptr<webrtc::TransformedFrameCallback> callback, uint32_t ssrc) override;
  void UnregisterTransformedFrameCallback() override;
  void UnregisterTransformedFrameSinkCallback(uint32_t ssrc) override;

 protected:
  // The callback for the frames of `ssrc`: its own, else the stream's; null when neither is set.
  rtc::scoped_refptr<webrtc::TransformedFrameCallback> callback_for(uint32_t ssrc);

 private:
  webrtc::Mutex mutex_;
  rtc::scoped_refptr<webrtc::TransformedFrameCallback> callback_ RTC_GUARDED_BY(mutex_);
  std::map<uint32_t, rtc::scoped_refptr<webrtc::TransformedFrameCallback>> sink_callbacks_
      RTC_GUARDED_BY(mutex_);
};

}  // namespace brenthal
