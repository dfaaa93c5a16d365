/*
 * Runs the microphone's post-processing on each captured frame: external processing, gain, forced
 * silence, then the tap. Process-wide atomics choose the stages, so setters take effect without a
 * lock, at the latest on the next frame. Initialize prepares the resamplers and gain stage for the
 * stream's format, and Process then works in buffers that already exist.
 */
#include "brenthal/src/capture_processor.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "common_audio/resampler/include/push_resampler.h"
#include "modules/audio_processing/audio_buffer.h"
#include "modules/audio_processing/gain_controller2.h"
#include "modules/audio_processing/include/audio_processing.h"

namespace brenthal {
namespace {

constexpr int kHookRate = 48000;
constexpr size_t kHookFrames = 480;

// Process loads each callback once and both tests and calls that copy, so clearing it midway
// cannot cause a null call. A frame already in progress may still call the old function after the
// setter has returned.
std::atomic<CaptureProcessingCallback> processing_callback{nullptr};
std::atomic<bool> capture_silence{false};
std::atomic<CaptureReleaseCallback> release_callback{nullptr};
std::atomic<CaptureTapCallback> tap_callback{nullptr};
std::atomic<CaptureVoiceCallback> voice_callback{nullptr};
std::atomic<bool> gain_enabled{false};
std::atomic<bool> agc_enabled{true};
std::atomic<bool> ns_enabled{true};
// Set by the capture thread before it hands libwebrtc a frame; read by the hook on that thread.
thread_local bool captured_silence = false;

// The adaptive gain starts at 15 dB and moves at most 12 dB per second, so reaching the 50 dB
// limit takes about 3 seconds (35 / 12). The noise limit can hold it lower: background noise at
// -70 dBFS leaves room for about 20 dB before it reaches -50.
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
  ~OrvixCaptureProcessor() override {
    // Uses the callback installed at destruction time, and runs even if this processor never
    // passed a frame to the processing callback.
    if (auto release = release_callback.load()) release(this);
  }

  void Initialize(int sample_rate_hz, int num_channels) override {
    sample_rate_ = sample_rate_hz;
    // A null resampler is how Process recognises a stream already at 48 kHz. Otherwise a pair
    // converts one channel each way: at 16 kHz, 160 samples become 480 and return as 160.
    if (sample_rate_hz == kHookRate) {
      capture_resampler_.reset();
      return_resampler_.reset();
    } else {
      capture_resampler_ = std::make_unique<webrtc::PushResampler<float>>();
      capture_resampler_->InitializeIfNeeded(sample_rate_hz, kHookRate, 1);
      return_resampler_ = std::make_unique<webrtc::PushResampler<float>>();
      return_resampler_->InitializeIfNeeded(kHookRate, sample_rate_hz, 1);
    }
    if (sample_rate_hz == kHookRate) {
      tap_resampler_.reset();
    } else {
      tap_resampler_ = std::make_unique<webrtc::PushResampler<float>>();
      tap_resampler_->InitializeIfNeeded(sample_rate_hz, kHookRate, 1);
    }
    // Built even while the gain switch is off, so that turning it on allocates nothing on the
    // audio thread.
    gain_ = std::make_unique<webrtc::GainController2>(gain_config(), sample_rate_hz, num_channels,
                                                      /*use_internal_vad=*/true);
  }

  void Process(webrtc::AudioBuffer* audio) override {
    // audio thread: no allocation, no lock the UI can hold, no logging above trace.
    float* const* channels = audio->channels();
    const size_t num_channels = audio->num_channels();
    const size_t num_frames = audio->num_frames();
    if (auto processing = processing_callback.load()) {
      if (capture_resampler_) {
        capture_resampler_->Resample(channels[0], num_frames, work_.data(), work_.size());
        float* work_channels[1] = {work_.data()};
        processing(this, work_channels, 1, kHookFrames, kHookRate);
        return_resampler_->Resample(work_.data(), work_.size(), channels[0], num_frames);
        // Only channel 0 was processed, so it replaces the others; the rest of the chain then sees
        // the same signal in every channel.
        for (size_t c = 1; c < num_channels; ++c) std::copy_n(channels[0], num_frames, channels[c]);
      } else {
        // At 48 kHz the callback works directly on libwebrtc's buffer and may get several
        // channels, unlike the mono call above.
        processing(this, channels, num_channels, num_frames, kHookRate);
      }
    }
    // No speech probability is passed because the controller was built with its own voice
    // detector.
    if (gain_enabled.load() && gain_) gain_->Process(absl::nullopt, false, audio);
    // Comes after the gain so nothing can lift the zeros again, and before the tap so that the tap
    // hears the same silence.
    if (captured_silence) {
      for (size_t c = 0; c < num_channels; ++c) std::fill_n(channels[c], num_frames, 0.0f);
    }
    if (auto tap = tap_callback.load()) {
      if (tap_resampler_) {
        tap_resampler_->Resample(channels[0], num_frames, tap_work_.data(), tap_work_.size());
        tap(tap_work_.data(), kHookFrames, kHookRate);
      } else {
        tap(channels[0], num_frames, sample_rate_);
      }
    }
  }

  std::string ToString() const override { return "OrvixCaptureProcessor"; }
  void SetRuntimeSetting(webrtc::AudioProcessing::RuntimeSetting) override {}

 private:
  std::unique_ptr<webrtc::GainController2> gain_;
  std::unique_ptr<webrtc::PushResampler<float>> capture_resampler_;
  std::unique_ptr<webrtc::PushResampler<float>> return_resampler_;
  std::unique_ptr<webrtc::PushResampler<float>> tap_resampler_;
  std::array<float, kHookFrames> work_{};
  std::array<float, kHookFrames> tap_work_{};
  int sample_rate_ = kHookRate;
};

}  // namespace

void set_capture_processing_callback(CaptureProcessingCallback processing,
                                     CaptureReleaseCallback release) {
  // Release is stored first, so a processor that picks up the new processing callback finds its
  // matching release callback in place.
  release_callback.exchange(release);
  processing_callback.exchange(processing);
}
void set_capture_tap_callback(CaptureTapCallback tap) { tap_callback.store(tap); }
void set_capture_voice_callback(CaptureVoiceCallback voice) { voice_callback.store(voice); }
CaptureVoiceCallback capture_voice_callback() { return voice_callback.load(); }
void set_capture_silenced(bool silenced) { capture_silence.store(silenced); }
bool capture_silenced() { return capture_silence.load(); }
void set_captured_silence(bool silence) { captured_silence = silence; }
bool captured_silence_here() { return captured_silence; }
void set_capture_gain_enabled(bool enabled) { gain_enabled.store(enabled); }
void set_device_agc_enabled(bool enabled) { agc_enabled.store(enabled); }
void set_device_ns_enabled(bool enabled) { ns_enabled.store(enabled); }
bool device_agc_enabled() { return agc_enabled.load(); }
bool device_ns_enabled() { return ns_enabled.load(); }

std::unique_ptr<webrtc::CustomProcessing> make_capture_processor() {
  return std::make_unique<OrvixCaptureProcessor>();
}

}  // namespace brenthal
