/*
 * Delivers a track's audio to the caller's observer in the format fixed at construction. The
 * longer OnData forwards to the shorter, which passes a matching chunk through by pointer and
 * converts any other into frame_. Both frame_ and the resampler are reused from chunk to chunk
 * without a lock, so chunks must arrive one at a time.
 */
#include "brenthal/src/track/native_audio_sink.h"

#include "audio/remix_resample.h"
#include "brenthal/src/track/audio_track.h"
#include "rtc_base/checks.h"

namespace brenthal {

NativeAudioSink::NativeAudioSink(std::unique_ptr<AudioSinkWrapper> observer, int32_t sample_rate,
                                 int32_t channels)
    : observer_(std::move(observer)), sample_rate_(sample_rate), channels_(channels) {
  // RemixAndResample reads the wanted rate and channel count from its destination frame, so they
  // must be set before the first chunk. At 48000 Hz a 10 ms chunk is 480 samples per channel.
  frame_.sample_rate_hz_ = sample_rate;
  frame_.num_channels_ = static_cast<size_t>(channels);
  frame_.samples_per_channel_ = static_cast<size_t>(sample_rate / 100);
}

// The capture timestamp is dropped here; the observer is given none.
void NativeAudioSink::OnData(const void* audio_data, int bits_per_sample, int sample_rate,
                             size_t number_of_channels, size_t number_of_frames,
                             absl::optional<int64_t>) {
  OnData(audio_data, bits_per_sample, sample_rate, number_of_channels, number_of_frames);
}

void NativeAudioSink::OnData(const void* audio_data, int bits_per_sample, int sample_rate,
                             size_t number_of_channels, size_t number_of_frames) {
  // audio thread: no allocation, no lock the UI can hold, no logging above trace.
  RTC_CHECK_EQ(16, bits_per_sample);
  const auto* samples = static_cast<const int16_t*>(audio_data);
  if (sample_rate == sample_rate_ && number_of_channels == static_cast<size_t>(channels_)) {
    observer_->on_data(std::span<const int16_t>(samples, number_of_channels * number_of_frames),
                       sample_rate, number_of_channels, number_of_frames);
    return;
  }
  webrtc::voe::RemixAndResample(samples, number_of_frames, number_of_channels, sample_rate,
                                &resampler_, &frame_);
  // The span points into frame_, which the next converted chunk overwrites, so its contents hold
  // only until then.
  observer_->on_data(
      std::span<const int16_t>(frame_.data(), frame_.samples_per_channel_ * frame_.num_channels_),
      frame_.sample_rate_hz_, frame_.num_channels_, frame_.samples_per_channel_);
}

std::shared_ptr<NativeAudioSink> new_native_audio_sink(std::unique_ptr<AudioSinkWrapper> observer,
                                                       int32_t sample_rate, int32_t channels) {
  return std::make_shared<NativeAudioSink>(std::move(observer), sample_rate, channels);
}

}  // namespace brenthal
