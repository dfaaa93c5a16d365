// The foreground executor: runs closures and timers on the main thread, and work on background
// threads whose results come back to the main thread.
//
// Usage: the App owns one Executor (QtExecutor in the program, testing::FakeExecutor with a
// virtual clock in tests). Tasks (task.h) are spawned on it; `co_await sleep(600ms)` arms one of
// its timers. post() and post_background() may be called from any thread; every other method is
// main-thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace kit {

class Executor {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;
  using Duration = std::chrono::nanoseconds;
  using TimerId = std::uint64_t;

  virtual ~Executor() = default;

  [[nodiscard]] virtual TimePoint now() const = 0;

  // Runs `fn` on the main thread after the current event. Thread-safe.
  virtual void post(std::function<void()> fn) = 0;

  // Runs `fn` on the main thread once `delay` has passed. Ids are never reused.
  virtual TimerId post_after(Duration delay, std::function<void()> fn) = 0;

  // Drops a timer that has not fired; unknown ids are ignored.
  virtual void cancel_timer(TimerId id) = 0;

  // Runs `fn` on a background thread. Thread-safe. `fn` must not throw.
  virtual void post_background(std::function<void()> fn) = 0;

  // Handles posted work and timers on the main thread (no user input) until `done()` is true or
  // `limit` has passed; returns done(). Used to finish work before quitting; never call it from
  // a task.
  virtual bool run_until(const std::function<bool()>& done, Duration limit) = 0;
};

// The executor the App of this thread uses; set by the App, null before.
[[nodiscard]] Executor* current_executor();
void set_current_executor(Executor* executor);

}  // namespace kit
