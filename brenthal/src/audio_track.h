// The bridge's audio track: a libwebrtc audio track, local (microphone, custom source) or
// remote (from a receiver), and the sinks through which its audio reaches the caller.
//
// Shared; made only through the track registry, so one libwebrtc track has one
// AudioTrack at a time. `add_sink`, `remove_sink` and destruction may come from any thread and
// are serialised by the track's mutex; destruction detaches every sink still attached.

#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "brenthal/src/callbacks.h"
#include "brenthal/src/media_stream_track.h"

namespace webrtc {
class AudioTrackInterface;
}

namespace brenthal {

class NativeAudioSink;

// A sink that hands the observer 10 ms chunks at `sample_rate` Hz and `channels` channels.
[[nodiscard]] std::shared_ptr<NativeAudioSink> new_native_audio_sink(
    std::unique_ptr<AudioSinkWrapper> observer, int32_t sample_rate, int32_t channels);

class AudioTrack final : public MediaStreamTrack {
 public:
  // Bridge-internal: use TrackRegistry::track_for.
  AudioTrack(std::shared_ptr<TrackRegistry> registry, webrtc::AudioTrackInterface* track);
  ~AudioTrack() override;

  // Attaches `sink` (twice when added twice).
  void add_sink(const std::shared_ptr<NativeAudioSink>& sink);
  // Detaches `sink` and drops every entry of it.
  void remove_sink(const std::shared_ptr<NativeAudioSink>& sink);

  [[nodiscard]] webrtc::AudioTrackInterface* native_audio() const;

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<NativeAudioSink>> sinks_;  // guarded by mutex_
};

}  // namespace brenthal
