// Bridge-internal: the part of the bridge's audio and video tracks that keeps the sinks the
// caller attached to the libwebrtc track (`Native`), so that each is detached when the caller
// removes it or when the track object goes.
//
// `add_sink`, `remove_sink` and destruction may come from any thread and are serialised by the
// track's mutex; destruction detaches every sink still attached. Instantiated in
// track_with_sinks.cpp for the audio and the video track only.

#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "brenthal/src/track/media_stream_track.h"

namespace webrtc {
class AudioTrackInterface;
class VideoTrackInterface;
}  // namespace webrtc

namespace brenthal {

class NativeAudioSink;
class NativeVideoSink;

template <class Native, class Sink>
class TrackWithSinks : public MediaStreamTrack {
 public:
  ~TrackWithSinks() override;

  // Attaches `sink` (twice when added twice); a video sink with default wants.
  void add_sink(const std::shared_ptr<Sink>& sink);
  // Detaches `sink` and drops every entry of it; the others keep their order.
  void remove_sink(const std::shared_ptr<Sink>& sink);

 protected:
  TrackWithSinks(std::shared_ptr<TrackRegistry> registry, Native* track);

  [[nodiscard]] Native* native_track() const;

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<Sink>> sinks_;  // guarded by mutex_
};

extern template class TrackWithSinks<webrtc::AudioTrackInterface, NativeAudioSink>;
extern template class TrackWithSinks<webrtc::VideoTrackInterface, NativeVideoSink>;

}  // namespace brenthal
