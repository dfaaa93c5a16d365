// What the environment asks of noise suppression, and the small pure pieces of its per-frame
// path: the mode, the limits, the strength, the level histogram.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvix_core::denoise {

enum class DenoiseMode { Neural, WebRtc, Off };
[[nodiscard]] std::string_view mode_name(DenoiseMode mode);  // "Neural", "WebRtc", "Off"

// ORVIX_DENOISE: exactly "off" or "webrtc" choose those; anything else (unset too) Neural.
[[nodiscard]] DenoiseMode mode_from(const char* value);

struct Limits {
  std::optional<float> limit_db;
  std::optional<float> pause_limit_db;
  bool malformed = false;  // the defaults were used for a value that is none of the forms
  friend bool operator==(const Limits&, const Limits&) = default;
};
// ORVIX_DENOISE_LIMIT: unset 12/30; "none" none/none; "<dB>" that/none; "<dB>/<dB>" both; dB
// values are finite, not negative, in plain float syntax without spaces. Else 12/30, malformed.
[[nodiscard]] Limits limits_from(const char* value);

struct Strength {
  std::optional<float> limit_db;
  std::optional<float> pause_limit_db;
  float noise_only_below_db = -10.0F;
  float input_gain_db = 0.0F;
};
// "Strength { limit_db: Some(12.0), pause_limit_db: Some(30.0), noise_only_below_db: -10.0,
// input_gain_db: 12.0 }".
[[nodiscard]] std::string debug_form(const Strength& strength);

inline constexpr std::size_t kLevelBins = 100;
using LevelHistogram = std::array<std::uint32_t, kLevelBins>;

// The bin of a 480-sample frame in the 16-bit range: its level below full scale in whole dB,
// 0..99.
[[nodiscard]] std::size_t level_bin(const float* samples, std::size_t count);
// The level (0 or negative dBFS) that the loudest `fraction` of frames reach; 0 when empty.
[[nodiscard]] int level_percentile(const LevelHistogram& histogram, double fraction);

}  // namespace orvix_core::denoise
