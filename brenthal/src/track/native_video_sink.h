// Bridge-internal: the libwebrtc video sink behind `new_native_video_sink`.
//
// Hands every frame to its VideoSinkWrapper as a new bridge VideoFrame (one copy of the frame
// object, none of the pixels). Called on libwebrtc's delivering thread; passes frames on
// without waiting.

#pragma once

#include <memory>

#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"
#include "brenthal/src/events/callbacks.h"

namespace brenthal {

class NativeVideoSink final : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
 public:
  explicit NativeVideoSink(std::unique_ptr<VideoSinkWrapper> observer);

  void OnFrame(const webrtc::VideoFrame& frame) override;
  void OnDiscardedFrame() override;
  void OnConstraintsChanged(const webrtc::VideoTrackSourceConstraints& constraints) override;

 private:
  const std::unique_ptr<VideoSinkWrapper> observer_;
};

}  // namespace brenthal
