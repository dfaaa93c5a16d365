// Noise suppression of the microphone: the mode chosen at every call's microphone set-up, and in
// the Neural mode DeepFilterNet run on every 10 ms capture frame, with its limit ramp in pauses,
// the muted model delay after a gap, dither for silent input, and a minute-by-minute report.
//
//   DenoiseMode mode = setup_noise_suppression(switches);   // blocking worker; sets the switches
//
// One `NoiseSuppressor` serves the capture hook of a microphone path (the audio device's capture
// thread): the first set-up installs it in the path's switches (brenthal's capture_switches.h),
// which keep it as long as they live. Its state sits behind one lock: the set-up and the release
// wait for it, the capture thread only tries it and lets a frame pass unprocessed when it is
// busy. A model that fails to load, warms up too slowly or fails during a call is not tried
// again on that path: from then on the mode is WebRtc. Tests make their own suppressor with a
// scripted runtime and clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/denoise/denoise_settings.h"
#include "core/denoise/dfn_runtime.h"

namespace brenthal {
class CaptureSwitches;
}

namespace orvix_core::denoise {

struct SuppressorDeps {
  DfnRuntimeLoader load;                                       // empty: the DeepFilterNet runtime
  std::function<std::chrono::steady_clock::time_point()> now;  // empty: the steady clock
  std::function<const char*(const char*)> getenv;              // empty: the environment
};

class NoiseSuppressor {
 public:
  struct State;

  explicit NoiseSuppressor(SuppressorDeps deps = {});
  ~NoiseSuppressor();
  NoiseSuppressor(const NoiseSuppressor&) = delete;
  NoiseSuppressor& operator=(const NoiseSuppressor&) = delete;

  // Reads the environment, loads the model when needed, applies the strength; the mode in
  // effect. Blocking (a first load warms the model up).
  DenoiseMode setup();
  // One capture frame, processed in place (16-bit range). Capture thread; never waits.
  void on_frame(void* context, float* const* channels, std::uint64_t num_channels,
                std::uint64_t num_frames, std::int32_t sample_rate_hz);
  // The capture hook `context` is gone: it no longer owns the model.
  void release(void* context);

  // For tests and reports.
  [[nodiscard]] std::optional<float> current_limit_db();  // none: no state; +inf: no limit
  [[nodiscard]] std::optional<Strength> strength();
  [[nodiscard]] int level_percentile_now(double fraction);
  [[nodiscard]] bool failed_once() const { return failed_once_; }

 private:
  const SuppressorDeps deps_;
  std::mutex mutex_;
  std::unique_ptr<State> state_;  // guarded by mutex_
  bool failed_once_ = false;      // guarded by mutex_; never cleared
};

// Set-up of the suppressor of `switches` (installed, with the real runtime, at the first) plus
// the switches for the mode.
DenoiseMode setup_noise_suppression(brenthal::CaptureSwitches& switches);

}  // namespace orvix_core::denoise
