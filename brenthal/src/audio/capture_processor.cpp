/*
 * Runs each captured frame through the optional processing, gain control, silencing and tap, in
 * that order and in libwebrtc's own buffer. Initialize prepares the resamplers and the gain
 * controller for the frame rate, so that Process can work without allocating. A null resampler
 * means the frames are already at 48 kHz. The switches are read anew for each frame, so a change
 * takes effect without a new Initialize.
 */
#include "brenthal/src/audio/capture_processor.h"

#include <algorithm>
#include <array>

#include "brenthal/src/audio/capture_switches.h"
#include "common_audio/resampler/include/push_resampler.h"
#include "modules/audio_processing/audio_buffer.h"
#include "modules/audio_processing/gain_controller2.h"
#include "modules/audio_processing/include/audio_processing.h"

namespace brenthal {
namespace {

constexpr int kHookRate = 48000;
// 10 ms at kHookRate: 48000 / 100 = 480 samples per channel.
constexpr size_t kHookFrames = 480;

// The fixed stage adds nothing (0 dB), so the adaptive stage alone sets the level. It starts at 15
// dB and moves at most 12 dB a second, so reaching the 50 dB limit takes at least 35 / 12, about
// 2.9 seconds.
webrtc::AudioProcessing::Config::GainController2 gain_config() {
  webrtc::AudioProcessing::Config::GainController2 config;
  config.enabled = true;
  config.fixed_digital.gain_db = 0;
  config.adaptive_digital.enabled = true;
  config.adaptive_digital.headroom_db = 5;
  config.adaptive_digital.max_gain_db = 50;
  config.adaptive_digital.initial_gain_db = 15;
  config.adaptive_digital.max_gain_change_db_per_second = 12;
  config.adaptive_digital.max_output_noise_level_dbfs = -50;
  return config;
}

class OrvixCaptureProcessor final : public webrtc::CustomProcessing {
 public:
  explicit OrvixCaptureProcessor(std::shared_ptr<CaptureSwitches> switches)
      : switches_(std::move(switches)) {}
  ~OrvixCaptureProcessor() override {
    // `this` is the same context that process() was given, so the processing can drop what it
    // keeps for this hook. It is told even while switched off.
    if (auto processing = switches_->processing()) processing->release(this);
  }

  void Initialize(int sample_rate_hz, int num_channels) override {
    sample_rate_ = sample_rate_hz;
    if (sample_rate_hz == kHookRate) {
      capture_resampler_.reset();
      return_resampler_.reset();
    } else {
      capture_resampler_ = std::make_unique<webrtc::PushResampler<float>>();
      // Mono, as just channel 0 is resampled: at 16 kHz its 160 samples become 480, and 160 again
      // on the way back.
      capture_resampler_->InitializeIfNeeded(sample_rate_hz, kHookRate, 1);
      return_resampler_ = std::make_unique<webrtc::PushResampler<float>>();
      return_resampler_->InitializeIfNeeded(kHookRate, sample_rate_hz, 1);
    }
    // The tap has a resampler of its own because a resampler carries filter state from frame to
    // frame; sharing capture_resampler_ would mix the unprocessed signal with the processed one.
    if (sample_rate_hz == kHookRate) {
      tap_resampler_.reset();
    } else {
      tap_resampler_ = std::make_unique<webrtc::PushResampler<float>>();
      tap_resampler_->InitializeIfNeeded(sample_rate_hz, kHookRate, 1);
    }
    // Made even while the gain switch is off, so that turning it on allocates nothing on the audio
    // thread. A new Initialize starts the gain over at 15 dB.
    gain_ = std::make_unique<webrtc::GainController2>(gain_config(), sample_rate_hz, num_channels,
                                                      /*use_internal_vad=*/true);
  }

  void Process(webrtc::AudioBuffer* audio) override {
    // audio thread: no allocation, no lock the UI can hold, no logging above trace.
    float* const* channels = audio->channels();
    const size_t num_channels = audio->num_channels();
    const size_t num_frames = audio->num_frames();
    // The local reference keeps the processing alive for this frame if a setter replaces it
    // meanwhile.
    auto processing = switches_->processing_on() ? switches_->processing() : nullptr;
    if (processing) {
      if (capture_resampler_) {
        capture_resampler_->Resample(channels[0], num_frames, work_.data(), work_.size());
        float* work_channels[1] = {work_.data()};
        processing->process(this, work_channels, 1, kHookFrames, kHookRate);
        return_resampler_->Resample(work_.data(), work_.size(), channels[0], num_frames);
        // The other channels get the processed channel 0, so a stereo frame leaves this branch
        // with two equal channels.
        for (size_t c = 1; c < num_channels; ++c) std::copy_n(channels[0], num_frames, channels[c]);
      } else {
        processing->process(this, channels, num_channels, num_frames, kHookRate);
      }
    }
    // No speech probability is passed, as the controller was made with its own voice detector.
    if (switches_->gain_enabled() && gain_) gain_->Process(absl::nullopt, false, audio);
    // After the processing and the gain, so nothing they add survives, and before the tap, so it
    // hears the same silence.
    if (switches_->captured_silence()) {
      for (size_t c = 0; c < num_channels; ++c) std::fill_n(channels[c], num_frames, 0.0f);
    }
    if (auto tap = switches_->tap(); tap && tap->listening()) {
      if (tap_resampler_) {
        tap_resampler_->Resample(channels[0], num_frames, tap_work_.data(), tap_work_.size());
        tap->samples(tap_work_.data(), kHookFrames, kHookRate);
      } else {
        tap->samples(channels[0], num_frames, sample_rate_);
      }
    }
  }

  std::string ToString() const override { return "OrvixCaptureProcessor"; }
  void SetRuntimeSetting(webrtc::AudioProcessing::RuntimeSetting) override {}

 private:
  const std::shared_ptr<CaptureSwitches> switches_;
  std::unique_ptr<webrtc::GainController2> gain_;
  std::unique_ptr<webrtc::PushResampler<float>> capture_resampler_;
  std::unique_ptr<webrtc::PushResampler<float>> return_resampler_;
  std::unique_ptr<webrtc::PushResampler<float>> tap_resampler_;
  std::array<float, kHookFrames> work_{};
  std::array<float, kHookFrames> tap_work_{};
  int sample_rate_ = kHookRate;
};

}  // namespace

std::unique_ptr<webrtc::CustomProcessing> make_capture_processor(
    std::shared_ptr<CaptureSwitches> switches) {
  return std::make_unique<OrvixCaptureProcessor>(std::move(switches));
}

}  // namespace brenthal
