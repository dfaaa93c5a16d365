#include "stt/clock.h"

namespace orvix_stt {
namespace {

class SystemClock final : public SttClock {
 public:
  SteadyTime steady_now() const override { return std::chrono::steady_clock::now(); }
  WallTime wall_now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace

std::uint64_t ticks_since_1601(WallTime time) {
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
  // Counted from 1601 the time is never negative, so truncating there is flooring here.
  const std::int64_t since_1970 = std::chrono::floor<Ticks>(time.time_since_epoch()).count();
  constexpr auto kEpoch = static_cast<std::int64_t>(kUnixEpochTicks);
  if (since_1970 < -kEpoch) return 0;
  return static_cast<std::uint64_t>(since_1970 + kEpoch);
}

const SttClock& system_stt_clock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace orvix_stt
