/*
 * Attaches and detaches frame sinks on a libwebrtc video track. The track is given only raw sink
 * pointers, so sinks_ shares ownership to keep them alive while attached.
 */
#include "brenthal/src/video_track.h"

#include <algorithm>

#include "api/media_stream_interface.h"
#include "brenthal/src/native_video_sink.h"
#include "rtc_base/logging.h"

namespace brenthal {

VideoTrack::VideoTrack(std::shared_ptr<TrackRegistry> registry, webrtc::VideoTrackInterface* track)
    : MediaStreamTrack(std::move(registry), track) {
  RTC_LOG(LS_VERBOSE) << "VideoTrack::VideoTrack()";
}

VideoTrack::~VideoTrack() {
  RTC_LOG(LS_VERBOSE) << "VideoTrack::~VideoTrack()";
  std::lock_guard lock(mutex_);
  // Every sink is detached before clear() may free it; the other order could leave the track
  // calling a dead sink.
  for (const auto& sink : sinks_) native_video()->RemoveSink(sink.get());
  sinks_.clear();
}

void VideoTrack::add_sink(const std::shared_ptr<NativeVideoSink>& sink) {
  std::lock_guard lock(mutex_);
  native_video()->AddOrUpdateSink(sink.get(), rtc::VideoSinkWants());
  sinks_.push_back(sink);
}

void VideoTrack::remove_sink(const std::shared_ptr<NativeVideoSink>& sink) {
  std::lock_guard lock(mutex_);
  native_video()->RemoveSink(sink.get());
  std::erase(sinks_, sink);
}

webrtc::VideoTrackInterface* VideoTrack::native_video() const {
  // The downcast holds because the constructor accepts only a video track.
  return static_cast<webrtc::VideoTrackInterface*>(native());
}

}  // namespace brenthal
