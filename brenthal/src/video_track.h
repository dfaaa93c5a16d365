// The bridge's video track: a libwebrtc video track, local (camera, screen share, a caller-fed
// source) or remote (from a receiver), and the sinks through which its frames reach the caller.
//
// Shared; made only through the track registry, so one libwebrtc track has one
// VideoTrack at a time. `add_sink`, `remove_sink` and destruction may come from any thread and
// are serialised by the track's mutex; destruction detaches every sink still attached.

#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "brenthal/src/callbacks.h"
#include "brenthal/src/media_stream_track.h"

namespace webrtc {
class VideoTrackInterface;
}

namespace brenthal {

class NativeVideoSink;

// A sink that hands every frame of the tracks it is added to to `observer`.
[[nodiscard]] std::shared_ptr<NativeVideoSink> new_native_video_sink(
    std::unique_ptr<VideoSinkWrapper> observer);

class VideoTrack final : public MediaStreamTrack {
 public:
  // Bridge-internal: use TrackRegistry::track_for.
  VideoTrack(std::shared_ptr<TrackRegistry> registry, webrtc::VideoTrackInterface* track);
  ~VideoTrack() override;

  // Attaches `sink` with default wants (twice when added twice).
  void add_sink(const std::shared_ptr<NativeVideoSink>& sink);
  // Detaches `sink` and drops every entry of it; the others keep their order.
  void remove_sink(const std::shared_ptr<NativeVideoSink>& sink);

  [[nodiscard]] webrtc::VideoTrackInterface* native_video() const;

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<NativeVideoSink>> sinks_;  // guarded by mutex_
};

}  // namespace brenthal
