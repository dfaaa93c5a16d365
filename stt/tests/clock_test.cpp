/*
 * Checks the conversion of wall-clock times to 100 ns ticks since 1601 against fixed pairs, then
 * turns one result back into Unix milliseconds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stt/clock.h"

namespace orvix_stt {
namespace {

using std::chrono::nanoseconds;

TEST(LineTimes, WallClockCountsHundredNanosecondsSince1601) {
  struct Case {
    const char* what;
    std::int64_t ns_since_1970;
    std::uint64_t ticks;
  };
  // The -1 case tells rounding down from cutting toward zero, which would give the epoch's own
  // tick count.
  const std::vector<Case> cases = {
      {"the Unix epoch", 0, 116'444'736'000'000'000u},
      {"a part of a tick is cut off", 199, 116'444'736'000'000'001u},
      {"a moment in 2023", 1'700'000'000'123'456'789, 133'444'736'001'234'567u},
      {"just before 1970 stays below the epoch", -1, 116'444'735'999'999'999u},
      {"1900-01-01", -2'208'988'800'000'000'000, 94'354'848'000'000'000u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ticks_since_1601(WallTime(nanoseconds(c.ns_since_1970))), c.ticks) << c.what;
  }
  // The consumers of the lines turn them back into Unix milliseconds.
  const std::uint64_t x =
      ticks_since_1601(WallTime(nanoseconds(1'700'000'000'123'456'789))) - kUnixEpochTicks;
  // x is 17'000'000'001'234'567: whole seconds give 1'700'000'000'000 ms, the remaining 1'234'567
  // ticks give 123.
  EXPECT_EQ(x / 10'000'000 * 1000 + x % 10'000'000 / 10'000, 1'700'000'000'123u);
}

}  // namespace
}  // namespace orvix_stt
