// Brings one voice from 48 kHz to 16 kHz: a 64-tap windowed-sinc low-pass (cut-off 0.15 of the
// input rate, Blackman window) evaluated only at every third input position. Keeps the input
// samples the filter has not used yet between chunks. One per voice, "stt-listen" thread only.
#pragma once

#include <array>
#include <span>
#include <vector>

namespace orvix_stt {

inline constexpr std::size_t kResampleTaps = 64;

class Decimator {
 public:
  Decimator();

  // Filters `input` and appends the new 16 kHz samples to `out`.
  void process(std::span<const float> input, std::vector<float>& out);

  [[nodiscard]] static const std::array<float, kResampleTaps>& taps();

 private:
  std::vector<float> history_;  // a new voice starts with 63 zeros
};

}  // namespace orvix_stt
