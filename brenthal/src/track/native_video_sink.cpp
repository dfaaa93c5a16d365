/*
 * Passes a video track's frames, discard notices and source constraints on to the caller's
 * observer, each within libwebrtc's own call.
 */
#include "brenthal/src/track/native_video_sink.h"

#include "api/video_track_source_constraints.h"
#include "brenthal/src/track/video_track.h"
#include "brenthal/src/video/video_frame.h"

namespace brenthal {

NativeVideoSink::NativeVideoSink(std::unique_ptr<VideoSinkWrapper> observer)
    : observer_(std::move(observer)) {}

void NativeVideoSink::OnFrame(const webrtc::VideoFrame& frame) {
  observer_->on_frame(std::make_unique<VideoFrame>(frame));
}

void NativeVideoSink::OnDiscardedFrame() { observer_->on_discarded_frame(); }

// Turns each optional limit into a flag and a value. With only a max_fps of 30 given, has_max_fps
// is true and max_fps is 30, while the min_fps pair keeps its defaults.
void NativeVideoSink::OnConstraintsChanged(const webrtc::VideoTrackSourceConstraints& constraints) {
  VideoSourceConstraints out;
  if (constraints.min_fps) {
    out.has_min_fps = true;
    out.min_fps = *constraints.min_fps;
  }
  if (constraints.max_fps) {
    out.has_max_fps = true;
    out.max_fps = *constraints.max_fps;
  }
  observer_->on_constraints_changed(out);
}

std::shared_ptr<NativeVideoSink> new_native_video_sink(std::unique_ptr<VideoSinkWrapper> observer) {
  return std::make_shared<NativeVideoSink>(std::move(observer));
}

}  // namespace brenthal
