// The bridge's video track: a libwebrtc video track, local (camera, screen share, a caller-fed
// source) or remote (from a receiver), and the sinks through which its frames reach the caller.
//
// Shared; made only through the track registry, so one libwebrtc track has one
// VideoTrack at a time. `add_sink`, `remove_sink` and destruction may come from any thread and
// are serialised by the track's mutex; destruction detaches every sink still attached.

#pragma once

#include <memory>
#include <utility>

#include "brenthal/src/events/callbacks.h"
#include "brenthal/src/track/track_with_sinks.h"

namespace brenthal {

// A sink that hands every frame of the tracks it is added to to `observer`.
[[nodiscard]] std::shared_ptr<NativeVideoSink> new_native_video_sink(
    std::unique_ptr<VideoSinkWrapper> observer);

class VideoTrack final : public TrackWithSinks<webrtc::VideoTrackInterface, NativeVideoSink> {
 public:
  // Bridge-internal: use TrackRegistry::track_for.
  VideoTrack(std::shared_ptr<TrackRegistry> registry, webrtc::VideoTrackInterface* track)
      : TrackWithSinks(std::move(registry), track) {}

  [[nodiscard]] webrtc::VideoTrackInterface* native_video() const { return native_track(); }
};

}  // namespace brenthal
