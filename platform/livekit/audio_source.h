// An audio source fed by the caller: a test tone, a file or decoded speech pushed in 10 ms
// frames, in place of the microphone. A local audio track made from it
// (Room::create_audio_track with a source) sends what is pushed.
//
// Shared between the caller that pushes frames and the track that sends them. capture_frame()
// is called from the caller's own thread, one frame at a time, paced in real time (the track
// sends each frame as it comes); the bridge's source hands it on under its own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

namespace brenthal {
class AudioSource;
}

namespace livekit {

class AudioSource {
 public:
  // The channel counts a frame may have.
  static constexpr int kMaxChannels = 2;

  AudioSource();
  ~AudioSource();
  AudioSource(const AudioSource&) = delete;
  AudioSource& operator=(const AudioSource&) = delete;

  // Pushes 10 ms of interleaved 16-bit samples: `sample_rate` / 100 frames of `channels`
  // samples each. False, and nothing sent, when the rate is not one of 8, 16, 24, 32, 44.1 or
  // 48 kHz, the channel count is not 1 or 2, or the sample count does not match them.
  bool capture_frame(std::span<const int16_t> samples, int sample_rate, int channels);

  // Frames pushed that were well formed.
  [[nodiscard]] uint64_t captured_frames() const { return captured_.load(); }
  [[nodiscard]] const std::shared_ptr<brenthal::AudioSource>& bridge() const { return source_; }

 private:
  const std::shared_ptr<brenthal::AudioSource> source_;
  std::atomic<uint64_t> captured_{0};
};

}  // namespace livekit
