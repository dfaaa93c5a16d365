// Clocks of the engine, injectable so that timers of seconds and minutes run in milliseconds in
// tests (see testing/fake_clock.h). Code that waits or reads the time takes a clock through its
// Deps struct and never calls std::chrono clocks or asio timers directly.
//
// The real clocks are process-wide and thread-safe.
#pragma once

#include <chrono>

#include "core/runtime/asio.h"

namespace orvix_core::runtime {

class SteadyClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using duration = std::chrono::steady_clock::duration;

  virtual ~SteadyClock() = default;
  [[nodiscard]] virtual time_point now() const = 0;
  // Completes at `deadline` (at once when it has passed). Cancellable.
  virtual Awaitable<void> sleep_until(time_point deadline) = 0;
  Awaitable<void> sleep_for(duration delay);
};

class SystemClock {
 public:
  virtual ~SystemClock() = default;
  [[nodiscard]] virtual std::chrono::system_clock::time_point now() const = 0;
};

SteadyClock& real_steady_clock();
SystemClock& real_system_clock();

}  // namespace orvix_core::runtime
