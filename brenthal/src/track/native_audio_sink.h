// Bridge-internal: the libwebrtc audio sink behind `new_native_audio_sink`.
//
// Hands every chunk to its AudioSinkWrapper in the sample rate and channel count asked for:
// unchanged when the chunk already has them, else remixed and resampled into a frame owned by
// the sink. Called on libwebrtc's delivering thread only; nothing is allocated per chunk.

#pragma once

#include <memory>

#include "api/audio/audio_frame.h"
#include "api/media_stream_interface.h"
#include "brenthal/src/events/callbacks.h"
#include "common_audio/resampler/include/push_resampler.h"

namespace brenthal {

class NativeAudioSink final : public webrtc::AudioTrackSinkInterface {
 public:
  NativeAudioSink(std::unique_ptr<AudioSinkWrapper> observer, int32_t sample_rate,
                  int32_t channels);

  void OnData(const void* audio_data, int bits_per_sample, int sample_rate,
              size_t number_of_channels, size_t number_of_frames) override;
  void OnData(const void* audio_data, int bits_per_sample, int sample_rate,
              size_t number_of_channels, size_t number_of_frames,
              absl::optional<int64_t> absolute_capture_timestamp_ms) override;

 private:
  const std::unique_ptr<AudioSinkWrapper> observer_;
  const int32_t sample_rate_;
  const int32_t channels_;
  webrtc::AudioFrame frame_;
  webrtc::PushResampler<int16_t> resampler_;
};

}  // namespace brenthal
