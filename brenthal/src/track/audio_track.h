// The bridge's audio track: a libwebrtc audio track, local (microphone, custom source) or
// remote (from a receiver), and the sinks through which its audio reaches the caller.
//
// Shared; made only through the track registry, so one libwebrtc track has one
// AudioTrack at a time. `add_sink`, `remove_sink` and destruction may come from any thread and
// are serialised by the track's mutex; destruction detaches every sink still attached.

#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "brenthal/src/events/callbacks.h"
#include "brenthal/src/track/track_with_sinks.h"

namespace brenthal {

// A sink that hands the observer 10 ms chunks at `sample_rate` Hz and `channels` channels.
[[nodiscard]] std::shared_ptr<NativeAudioSink> new_native_audio_sink(
    std::unique_ptr<AudioSinkWrapper> observer, int32_t sample_rate, int32_t channels);

class AudioTrack final : public TrackWithSinks<webrtc::AudioTrackInterface, NativeAudioSink> {
 public:
  // Bridge-internal: use TrackRegistry::track_for.
  AudioTrack(std::shared_ptr<TrackRegistry> registry, webrtc::AudioTrackInterface* track)
      : TrackWithSinks(std::move(registry), track) {}

  [[nodiscard]] webrtc::AudioTrackInterface* native_audio() const { return native_track(); }
};

}  // namespace brenthal
