// The clocks of a speech session: the monotonic clock that stamps chunks and times silence,
// and the wall clock behind utterance ids and line times. Injectable so that tests move time
// by hand (stt/testing/manual_clock.h). Implementations are thread-safe.
#pragma once

#include <chrono>
#include <cstdint>

namespace orvix_stt {

using SteadyTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

class SttClock {
 public:
  virtual ~SttClock() = default;
  [[nodiscard]] virtual SteadyTime steady_now() const = 0;
  [[nodiscard]] virtual WallTime wall_now() const = 0;
};

// 1970-01-01 UTC in 100-nanosecond units since 1601-01-01 UTC.
inline constexpr std::uint64_t kUnixEpochTicks = 116'444'736'000'000'000;

// A wall-clock time in 100-nanosecond units since 1601-01-01 UTC (truncating), 0 for a time
// before 1601.
[[nodiscard]] std::uint64_t ticks_since_1601(WallTime time);

// The system's clocks; lives for the whole process.
[[nodiscard]] const SttClock& system_stt_clock();

}  // namespace orvix_stt
