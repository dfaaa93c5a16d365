/*
 * Implements the real clocks over std::chrono and a steady_timer on the awaiting coroutine's
 * executor, and hands each out as one shared instance.
 */
#include "core/runtime/clock.h"

namespace orvix_core::runtime {
namespace {

class RealSteadyClock final : public SteadyClock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
  Awaitable<void> sleep_until(time_point deadline) override {
    asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
    co_await timer.async_wait(asio::use_awaitable);
  }
};

class RealSystemClock final : public SystemClock {
 public:
  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::now();
  }
};

}  // namespace

// The deadline is fixed at the call, not at the co_await: a 100 ms sleep awaited 30 ms later lasts
// 70 ms more.
Awaitable<void> SteadyClock::sleep_for(duration delay) { return sleep_until(now() + delay); }

SteadyClock& real_steady_clock() {
  static RealSteadyClock clock;
  return clock;
}

SystemClock& real_system_clock() {
  static RealSystemClock clock;
  return clock;
}

}  // namespace orvix_core::runtime
