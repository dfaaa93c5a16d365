/*
 * Parses the two environment values into a mode and limits, formats a strength for the log, and
 * turns frame loudness into histogram bins and back into dBFS. The functions keep no state, so the
 * caller owns the histogram and counts up the bin it is given. Text that cannot be used falls back
 * to a default.
 */
#include "core/denoise/denoise_settings.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace orvix_core::denoise {
namespace {

constexpr Limits kDefaultLimits{12.0F, 30.0F, false};

// A plain decimal float covering the whole text: finite, not negative.
std::optional<float> decibels(std::string_view text) {
  if (text.empty()) return std::nullopt;
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check rejects trailing text: "12dB" parses as 12 but stops at the d, so it gives none.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // from_chars also accepts "inf" and "nan", so a successful parse still needs this check.
  if (!std::isfinite(value) || value < 0) return std::nullopt;
  return value;
}

std::string optional_form(const std::optional<float>& v) {
  if (!v) return "None";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "Some(%.1f)", static_cast<double>(*v));
  return buffer;
}

}  // namespace

std::string_view mode_name(DenoiseMode mode) {
  switch (mode) {
    case DenoiseMode::Neural:
      return "Neural";
    case DenoiseMode::WebRtc:
      return "WebRtc";
    case DenoiseMode::Off:
      return "Off";
  }
  return "Neural";
}

DenoiseMode mode_from(const char* value) {
  if (!value) return DenoiseMode::Neural;
  const std::string_view v(value);
  if (v == "off") return DenoiseMode::Off;
  if (v == "webrtc") return DenoiseMode::WebRtc;
  return DenoiseMode::Neural;
}

Limits limits_from(const char* value) {
  if (!value) return kDefaultLimits;
  const std::string_view v(value);
  if (v == "none") return {};
  if (const auto slash = v.find('/'); slash != std::string_view::npos) {
    auto limit = decibels(v.substr(0, slash));
    auto pause = decibels(v.substr(slash + 1));
    // Both halves must parse. "12/" and "12/30/5" fail on the second half and fall through to the
    // malformed defaults.
    if (limit && pause) return {limit, pause, false};
  } else if (auto limit = decibels(v)) {
    return {limit, std::nullopt, false};
  }
  Limits malformed = kDefaultLimits;
  malformed.malformed = true;
  return malformed;
}

std::string debug_form(const Strength& s) {
  char buffer[64];
  std::string out = "Strength { limit_db: " + optional_form(s.limit_db) +
                    ", pause_limit_db: " + optional_form(s.pause_limit_db);
  std::snprintf(buffer, sizeof buffer, ", noise_only_below_db: %.1f",
                static_cast<double>(s.noise_only_below_db));
  out += buffer;
  std::snprintf(buffer, sizeof buffer, ", input_gain_db: %.1f }",
                static_cast<double>(s.input_gain_db));
  return out + buffer;
}

std::size_t level_bin(const float* samples, std::size_t count) {
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  // 2^-30 is 1/32768 squared, which brings the mean square to full scale 1.0. A constant 16384
  // gives 0.25, about 6.02 dB down, so bin 6.
  const double mean = sum / 480.0 * std::pow(2.0, -30);
  // The small addend keeps log10 finite for digital silence, which comes out at 100 and is clamped
  // to bin 99.
  double level = -10.0 * std::log10(mean + 1e-10);
  // Written as a negation so that NaN also ends up as 0 before the cast to an integer.
  if (!(level > 0)) level = 0;
  if (level > 99) level = 99;
  return static_cast<std::size_t>(level);
}

int level_percentile(const LevelHistogram& histogram, double fraction) {
  std::uint64_t total = 0;
  for (auto bin : histogram) total += bin;
  if (total == 0) return 0;
  const double target = static_cast<double>(total) * fraction;
  std::uint64_t running = 0;
  for (std::size_t i = 0; i < histogram.size(); ++i) {
    running += histogram[i];
    // Bin 0 is the loudest, so the count runs downwards in level. With one frame in bin 6 and nine
    // in bin 40, fraction 0.1 gives -6 and 0.5 gives -40.
    if (static_cast<double>(running) >= target) return -static_cast<int>(i);
  }
  return -99;
}

}  // namespace orvix_core::denoise
