// The voice-activity network's outputs on a fixed signal, against outputs stored from the plain
// reference loops: a faster inner loop must not change what the model says (within 1e-5).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "platform/speech/local_engine.h"
#include "platform/speech/testing/test_models.h"

namespace speech {
namespace {

constexpr std::size_t kFrames = 48;  // 1.5 s

// A voiced, speech-like signal that comes and goes: harmonics of a gliding pitch shaped by two
// vowel formants, in syllables of about 0.25 s, over faint noise. The same on every machine.
std::vector<float> syllables() {
  std::vector<float> out(kFrames * kVadFrameSamples);
  std::uint32_t lcg = 12345;
  double phase = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const double pitch = 120 + 30 * std::sin(2 * std::numbers::pi * 0.7 * t);
    phase += 2 * std::numbers::pi * pitch / kSampleRate;
    double voiced = 0;
    for (int k = 1; k <= 24; ++k) {
      const double f = k * pitch;
      const double formants = 1.0 / (1 + std::pow((f - 700) / 150, 2)) +
                              0.6 / (1 + std::pow((f - 1200) / 200, 2)) + 0.02;
      voiced += formants * std::sin(k * phase) / k;
    }
    const double syllable = std::max(0.0, std::sin(2 * std::numbers::pi * 2 * t));
    lcg = lcg * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(lcg >> 8) / (1 << 24) - 0.5) * 0.01;
    out[i] = static_cast<float>(0.5 * syllable * voiced + noise);
  }
  return out;
}

// Speech probabilities of the frames of `syllables()` from a fresh stream, written by the plain
// reference implementation.
constexpr float kStored[kFrames] = {
    0.47370398f,   0.898190141f,  0.938385904f,  0.916796982f, 0.910640955f,  0.832530975f,
    0.819146156f,  0.979495168f,  0.86046195f,   0.731941283f, 0.536997855f,  0.365827948f,
    0.23267284f,   0.152876303f,  0.0904459804f, 0.162044019f, 0.70483321f,   0.465179384f,
    0.537228882f,  0.459268153f,  0.427275687f,  0.289104611f, 0.355798662f,  0.536214948f,
    0.217938811f,  0.191432223f,  0.137572169f,  0.11135529f,  0.0552157499f, 0.0502229147f,
    0.0300385617f, 0.158897802f,  0.153957382f,  0.351584822f, 0.515041769f,  0.413338423f,
    0.334572494f,  0.21876289f,   0.210169882f,  0.216018662f, 0.155078679f,  0.101511814f,
    0.0564598218f, 0.0361719467f, 0.0223738849f, 0.014894899f, 0.0150865298f, 0.217890769f,
};

TEST(SileroOutputs, EqualTheStoredOutputsOfTheReferenceLoops) {
  auto path = testing::built_vad_model();
  if (!path)
    GTEST_SKIP() << "the Silero model could not be converted at build time (no npm access)";
  auto model = make_local_engine()->load_model(*path, Device::CpuOnly);
  ASSERT_TRUE(model) << model.error().message();
  auto stream = (*model)->make_vad_stream();
  ASSERT_TRUE(stream);
  const auto audio = syllables();
  for (std::size_t f = 0; f < kFrames; ++f) {
    auto p = (*stream)->feed(std::span(audio).subspan(f * kVadFrameSamples, kVadFrameSamples));
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->front(), kStored[f], 1e-5) << "frame " << f;
  }
}

}  // namespace
}  // namespace speech
