/*
 * Checks each pushed chunk for a listed rate, an allowed channel count and an exact size, then
 * counts it and hands it to the bridge's source that the constructor made.
 */
#include "platform/livekit/audio_source.h"

#include "brenthal/src/source/audio_source.h"

#include <algorithm>
#include <array>

namespace livekit {

namespace {

constexpr std::array kSampleRates{8000, 16000, 24000, 32000, 44100, 48000};

}  // namespace

AudioSource::AudioSource() : source_(std::make_shared<brenthal::AudioSource>()) {}

AudioSource::~AudioSource() = default;

bool AudioSource::capture_frame(std::span<const int16_t> samples, int sample_rate, int channels) {
  if (std::ranges::find(kSampleRates, sample_rate) == kSampleRates.end() || channels < 1 ||
      channels > kMaxChannels) {
    return false;
  }
  // Each listed rate divides by 100 without remainder: 44100 gives 441 frames, so a stereo chunk
  // must hold exactly 882 samples.
  const auto frames = static_cast<std::size_t>(sample_rate / 100);
  if (samples.size() != frames * static_cast<std::size_t>(channels)) {
    return false;
  }
  ++captured_;
  source_->capture_frame(samples, sample_rate, static_cast<std::size_t>(channels), frames);
  return true;
}

}  // namespace livekit
