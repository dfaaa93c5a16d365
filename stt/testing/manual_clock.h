// A clock for tests of speech sessions: both clocks stand still until the test moves them.
// Thread-safe: the session's threads read it while the test advances it.
#pragma once

#include <atomic>
#include <chrono>

#include "stt/clock.h"

namespace orvix_stt::testing {

class ManualClock final : public SttClock {
 public:
  ManualClock() : steady_(0), wall_(1'700'000'000'000'000'000) {}

  SteadyTime steady_now() const override {
    return SteadyTime(std::chrono::nanoseconds(steady_.load()));
  }
  WallTime wall_now() const override {
    return WallTime(
        std::chrono::duration_cast<WallTime::duration>(std::chrono::nanoseconds(wall_.load())));
  }
  void advance(std::chrono::nanoseconds by) {
    steady_ += by.count();
    wall_ += by.count();
  }

 private:
  std::atomic<std::int64_t> steady_;  // nanoseconds
  std::atomic<std::int64_t> wall_;    // nanoseconds since 1970
};

}  // namespace orvix_stt::testing
