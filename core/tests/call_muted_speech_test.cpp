// Speech while muted: which runs of rated frames make a report, and how often.
#include "core/call/muted_speech.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvix_core::call {
namespace {

using namespace std::chrono_literals;

// The watch gets both the probability and the time as arguments, so each case plays through at
// once without real waiting or a microphone.
TEST(MutedSpeechWatch, ARunOfSpeechReportsAtMostOnceASecond) {
  struct Case {
    std::string name;
    std::vector<float> frames;  // one probability per 10 ms
    int reports;
  };
  const auto repeat = [](std::vector<float> pattern, int times) {
    std::vector<float> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), pattern.begin(), pattern.end());
    return out;
  };
  // At 10 ms a frame, 300 frames are 3 s. The click case repeats 50 ms of speech and 50 ms of
  // silence 30 times without a report, while ten frames in a row at 0.97 are enough for one. The
  // last case has 75 × 4 = 300 frames, and its 10 ms pauses neither break the run nor raise the
  // count above one a second.
  const std::vector<Case> cases = {
      {"silence", std::vector<float>(300, 0.0f), 0},
      {"a click of 50 ms", repeat({1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, 30), 0},
      {"maybe-speech below the threshold", std::vector<float>(300, 0.85f), 0},
      {"100 ms of speech", std::vector<float>(10, 0.97f), 1},
      {"speech with short pauses for 3 s", repeat({1, 1, 1, 0}, 75), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int reports = 0;
    MutedSpeechWatch watch([&] { ++reports; });
    auto at = MutedSpeechWatch::Clock::time_point{} + 1h;
    for (float p : c.frames) {
      watch.frame(p, at);
      at += 10ms;
    }
    EXPECT_EQ(reports, c.reports);
  }
}

}  // namespace
}  // namespace orvix_core::call
