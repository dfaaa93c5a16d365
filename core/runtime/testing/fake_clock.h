// Fake clocks for tests. FakeSteadyClock starts at an arbitrary instant and moves only when the
// test advances it; sleepers wake when the time reaches their deadline. With auto-advance on, a
// sleep moves the clock to its deadline at once, so retry waits cost nothing; every sleep is
// recorded so tests can check the waits.
//
// Thread-safe: tasks on runtime threads sleep while the test thread advances.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "core/runtime/clock.h"
#include "core/runtime/event.h"

namespace orvix_core::runtime::testing {

class FakeSteadyClock final : public SteadyClock {
 public:
  FakeSteadyClock();

  time_point now() const override;
  Awaitable<void> sleep_until(time_point deadline) override;

  void advance(duration delta);
  void set_auto_advance(bool on);
  // Number of tasks sleeping now.
  [[nodiscard]] size_t sleepers() const;
  // Every sleep asked for so far, as the delay from the time it was asked.
  [[nodiscard]] std::vector<duration> sleeps() const;

 private:
  struct Sleeper {
    time_point deadline;
    std::shared_ptr<Event> wake;
  };

  mutable std::mutex mutex_;
  time_point now_;                 // guarded by mutex_
  bool auto_advance_ = false;      // guarded by mutex_
  std::vector<Sleeper> sleepers_;  // guarded by mutex_
  std::vector<duration> sleeps_;   // guarded by mutex_
};

class FakeSystemClock final : public SystemClock {
 public:
  explicit FakeSystemClock(std::chrono::system_clock::time_point start) : now_(start) {}
  std::chrono::system_clock::time_point now() const override;
  void advance(std::chrono::system_clock::duration delta);

 private:
  mutable std::mutex mutex_;
  std::chrono::system_clock::time_point now_;  // guarded by mutex_
};

}  // namespace orvix_core::runtime::testing
