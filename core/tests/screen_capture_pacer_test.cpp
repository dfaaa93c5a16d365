// The capture thread's pacing on a virtual clock: the frame rate is held while captures are
// quick, a slow screen lowers it without bursts, and a stall is not made up for afterwards.
#include "core/screen/capture_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvix_core::screen {
namespace {

using namespace std::chrono_literals;
using Clock = CapturePacer::Clock;

// Runs the capture loop for `span` of virtual time; `cost(i)` is how long capture i takes.
// Gives the start time of every capture, measured from the loop's start.
template <class Cost>
std::vector<Clock::duration> run(std::uint32_t rate, Clock::duration span, Cost cost) {
  const Clock::time_point start{};
  CapturePacer pacer(rate, start);
  std::vector<Clock::duration> starts;
  auto now = start;
  while (now - start < span) {
    starts.push_back(now - start);
    now += cost(starts.size() - 1);
    now = std::max(now, pacer.after_capture(now));
  }
  return starts;
}

TEST(CapturePacer, HoldsTheRateAndDropsFramesWhenCapturesAreSlow) {
  struct Case {
    const char* name;
    std::uint32_t rate;
    Clock::duration cost;
    std::size_t frames_in_a_second;
  };
  const Case cases[] = {
      {"quick captures hold 30 per second", 30, 1ms, 30},
      {"quick captures hold 5 per second", 5, 3ms, 5},
      {"rate 0 is one a second", 0, 1ms, 1},
      {"50 ms captures at 30 per second give 20", 30, 50ms, 20},
      {"captures slower than the slot run back to back", 10, 250ms, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Captures started within the first second (a slot of 1/30 s is rounded down to the ns).
    const auto starts = run(c.rate, 999ms, [&](std::size_t) { return c.cost; });
    EXPECT_EQ(starts.size(), c.frames_in_a_second);
    for (std::size_t i = 1; i < starts.size(); ++i) {
      EXPECT_GE(starts[i] - starts[i - 1], c.cost) << "two captures at once, frame " << i;
    }
  }
}

TEST(CapturePacer, AStallIsNotMadeUpForAfterwards) {
  // At 10 per second, capture 3 takes 450 ms; the others are quick.
  const auto starts = run(10, 2s, [](std::size_t i) { return i == 3 ? 450ms : 1ms; });
  ASSERT_GE(starts.size(), 6u);
  EXPECT_EQ(starts[3], 300ms);
  EXPECT_EQ(starts[4], 750ms) << "the next capture starts as soon as the stall ends";
  EXPECT_EQ(starts[5], 850ms) << "then one interval later, not in a burst";
  // 4 before the stall, the stalled one, then one every 100 ms from 750 ms to 1950 ms.
  EXPECT_EQ(starts.size(), 4u + 13u);
}

}  // namespace
}  // namespace orvix_core::screen
