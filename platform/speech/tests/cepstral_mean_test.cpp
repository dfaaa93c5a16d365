#include "platform/speech/cepstral_mean.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace speech {
namespace {

using Frames = std::vector<std::vector<float>>;

struct MeanCase {
  const char* name;
  std::vector<Frames> utterances;  // the voice's, in order; the mean is read after the last
  std::vector<float> expected;
};

// Two-coefficient cepstra; the initial mean is {41, -5}.
TEST(CepstralMeanTest, FollowsTheUtteranceLeaningOnTheVoiceBeforeIt) {
  const std::vector<MeanCase> cases = {
      {"nothing heard yet", {{}}, {41.0f, -5.0f}},
      // The first utterance stands on its own frames, whatever the initial mean.
      {"first utterance", {{{10.0f, 2.0f}, {20.0f, 4.0f}}}, {15.0f, 3.0f}},
      // Later ones weigh the voice's mean as 300 frames: 200 frames at 70 after a voice at 20.
      {"second utterance",
       {{{20.0f, 0.0f}}, Frames(200, {70.0f, 10.0f})},
       {(300.0f * 20.0f + 200.0f * 70.0f) / 500.0f, (200.0f * 10.0f) / 500.0f}},
      {"second utterance, before its first frame", {{{20.0f, 1.0f}}, {}}, {20.0f, 1.0f}},
      // Frames of next to no energy, and broken ones, are not counted; an utterance of only
      // those leaves the voice as it was.
      {"frames without energy",
       {{{-3.0f, 50.0f}, {10.0f, 2.0f}, {std::nanf(""), 7.0f}}},
       {10.0f, 2.0f}},
      {"an utterance of silence between", {{{10.0f, 2.0f}}, {{-1.0f, 9.0f}}, {}}, {10.0f, 2.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CepstralMean mean(std::vector<float>{41.0f, -5.0f});
    for (std::size_t u = 0; u < c.utterances.size(); ++u) {
      mean.begin_utterance();
      for (const auto& frame : c.utterances[u]) mean.add(frame);
      if (u + 1 < c.utterances.size()) mean.end_utterance();
    }
    ASSERT_EQ(mean.mean().size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_NEAR(mean.mean()[i], c.expected[i], 1e-4f) << i;
    }
  }
}

}  // namespace
}  // namespace speech
