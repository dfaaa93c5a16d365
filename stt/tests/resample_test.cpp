/*
 * Checks the 48 to 16 kHz decimator: how many samples come out, that chunk borders leave no trace,
 * and which frequencies pass.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "stt/resample.h"

namespace orvix_stt {
namespace {

TEST(Decimator, TenMillisecondChunksGiveOneHundredSixtySamplesEach) {
  Decimator decimator;
  std::vector<float> out;
  std::vector<float> chunk(480, 0.25f);
  for (int i = 1; i <= 4; ++i) {
    decimator.process(chunk, out);
    // The output is appended to, so the size grows by 480 / 3 = 160 with each chunk.
    EXPECT_EQ(out.size(), 160u * i);
  }
  // After four chunks a 512-sample frame is complete and 128 samples wait for the next.
  EXPECT_EQ(out.size() - 512, 128u);
}

TEST(Decimator, OddChunkSizesLoseNoSamples) {
  Decimator whole;
  Decimator pieces;
  // 4801 divides by neither 3 nor 7, so pieces end between output samples and the last one holds
  // 6.
  std::vector<float> input(4801);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = std::sin(0.01f * float(i));
  std::vector<float> a;
  std::vector<float> b;
  whole.process(input, a);
  for (std::size_t at = 0; at < input.size(); at += 7) {
    pieces.process(std::span(input).subspan(at, std::min<std::size_t>(7, input.size() - at)), b);
  }
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_FLOAT_EQ(a[i], b[i]);
}

float gain_at(float hz) {
  Decimator decimator;
  std::vector<float> input(48000);
  for (std::size_t i = 0; i < input.size(); ++i) {
    input[i] = std::sin(2.0f * std::numbers::pi_v<float> * hz * float(i) / 48000.0f);
  }
  std::vector<float> out;
  decimator.process(input, out);
  float peak = 0;
  // The first 100 outputs are skipped so that the filter's start does not count towards the peak.
  for (std::size_t i = 100; i < out.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
  return peak;
}

TEST(Decimator, PassesSpeechBandAndStopsWhatWouldAlias) {
  const auto& taps = Decimator::taps();
  float sum = 0;
  for (float t : taps) sum += t;
  EXPECT_NEAR(sum, 1.0f, 1e-6f);  // a constant passes unchanged
  EXPECT_NEAR(gain_at(1000.0f), 1.0f, 0.02f);
  EXPECT_NEAR(gain_at(5000.0f), 1.0f, 0.05f);
  // Both tones lie above 8 kHz, half the output rate, and would fold down to 6 kHz and 1 kHz.
  EXPECT_LT(gain_at(10000.0f), 0.01f);
  EXPECT_LT(gain_at(15000.0f), 0.01f);
}

}  // namespace
}  // namespace orvix_stt
