// The DeepFilterNet inference seam: the neural noise suppressor's model, run on 48 kHz hops of
// 480 samples.
//
// `load_deepfilternet_runtime` is the real one. This build carries no DeepFilterNet runtime or
// weights (Debian 12 has none), so it always fails and noise suppression falls back to
// libwebrtc's; tests script their own runtime. Owned by the noise suppressor, used under its
// lock from the set-up and the capture thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace orvix_core::denoise {

class DfnRuntime {
 public:
  virtual ~DfnRuntime() = default;
  [[nodiscard]] virtual std::uint32_t sample_rate() const = 0;
  [[nodiscard]] virtual std::uint32_t hop_size() const = 0;
  // Output hops that lag the input: the larger look-ahead plus the window in hops, minus one.
  [[nodiscard]] virtual std::uint64_t frame_delay() const = 0;
  // One hop: `input` and `output` are hop_size() samples at full scale 1.0. The frame's local
  // signal-to-noise ratio in dB, or why it failed.
  [[nodiscard]] virtual std::expected<float, std::string> process(std::span<const float> input,
                                                                  std::span<float> output) = 0;
  // A linear gain floor (none: no limit).
  virtual void set_attenuation_limit(std::optional<float> linear) = 0;
  // Frames with a local SNR below this are treated as noise only.
  virtual void set_noise_only_threshold(float db) = 0;
};

using DfnRuntimeLoader = std::function<std::expected<std::unique_ptr<DfnRuntime>, std::string>()>;

// The DeepFilterNet3 runtime with the program's parameters (one channel, post-filter off with
// beta 0.02, attenuation limit 100 dB, thresholds -10, 30 and 20 dB, mask reduction 2).
[[nodiscard]] std::expected<std::unique_ptr<DfnRuntime>, std::string> load_deepfilternet_runtime();

}  // namespace orvix_core::denoise
