/*
 * Filters and thins a signal in one step. The tap table is built on first use and shared, while
 * each decimator's history carries input between calls, so the output does not depend on how the
 * input is split.
 */
#include "stt/resample.h"

#include <cmath>
#include <numbers>

namespace orvix_stt {

const std::array<float, kResampleTaps>& Decimator::taps() {
  static const std::array<float, kResampleTaps> taps = [] {
    std::array<float, kResampleTaps> t{};
    const float pi = std::numbers::pi_v<float>;
    float sum = 0;
    for (std::size_t n = 0; n < kResampleTaps; ++n) {
      // 31.5 lies midway between taps 0 and 63, so m is never zero and the division below needs no
      // special case.
      const float m = static_cast<float>(n) - 31.5f;
      const float ideal = std::sin(0.9424779f * m) / (pi * m);  // 0.9424779 = 0.3 pi
      const float x = static_cast<float>(n);
      const float window =
          0.42f - 0.5f * std::cos(2.0f * pi * x / 63.0f) + 0.08f * std::cos(4.0f * pi * x / 63.0f);
      t[n] = ideal * window;
      sum += t[n];
    }
    for (auto& v : t) v /= sum;  // a constant signal passes unchanged
    return t;
  }();
  return taps;
}

Decimator::Decimator() : history_(kResampleTaps - 1, 0.0f) {}

void Decimator::process(std::span<const float> input, std::vector<float>& out) {
  history_.insert(history_.end(), input.begin(), input.end());
  if (history_.size() < kResampleTaps) return;
  const auto& t = taps();
  std::size_t j = 0;
  for (; j + kResampleTaps <= history_.size(); j += 3) {
    float sum = 0;
    for (std::size_t k = 0; k < kResampleTaps; ++k) sum += t[k] * history_[j + k];
    out.push_back(sum);
  }
  // With 63 samples held and 480 new ones, j stops at 480 after 160 outputs, and 63 stay for the
  // next call.
  history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(j));
}

}  // namespace orvix_stt
