// An audio source fed by the caller (a file, a test signal, decoded speech) instead of the
// microphone. Tracks made from it (PeerConnectionFactory::create_audio_track) send what is
// captured here.
//
// Shared. `capture_frame` is called from the caller's own audio thread, one 10 ms frame at a
// time; it hands the frame to every attached libwebrtc sink at once, under the source's lock.

#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "brenthal/src/runtime/native_ref.h"

namespace webrtc {
class AudioSourceInterface;
}

namespace brenthal {

class NativeAudioSource;

class AudioSource {
 public:
  AudioSource();
  ~AudioSource();
  AudioSource(const AudioSource&) = delete;
  AudioSource& operator=(const AudioSource&) = delete;

  // Interleaved 16-bit samples, `channels` x `frames` of them (frames = sample_rate / 100).
  void capture_frame(std::span<const int16_t> samples, int32_t sample_rate, size_t channels,
                     size_t frames);

  [[nodiscard]] webrtc::AudioSourceInterface* native() const;

 private:
  NativeRef<NativeAudioSource> source_;
};

}  // namespace brenthal
