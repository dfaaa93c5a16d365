/*
 * Simulates time with a stored instant that only advance() or an auto-advanced sleep moves. A
 * sleeper registers its deadline with an event and waits on it; advance() takes the due entries
 * out of the list and sets their events. One mutex guards the time, the list and the record of
 * sleeps.
 */
#include "core/runtime/testing/fake_clock.h"

#include <algorithm>

#include "core/runtime/scope_exit.h"

namespace orvix_core::runtime::testing {

FakeSteadyClock::FakeSteadyClock() : now_(time_point{} + std::chrono::hours(1000)) {}

SteadyClock::time_point FakeSteadyClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

Awaitable<void> FakeSteadyClock::sleep_until(time_point deadline) {
  auto wake = std::make_shared<Event>();
  {
    std::lock_guard lock(mutex_);
    // A deadline already past is recorded as zero, not as a negative delay.
    sleeps_.push_back(std::max(deadline - now_, duration::zero()));
    if (deadline <= now_) co_return;
    if (auto_advance_) {
      now_ = deadline;
      co_return;
    }
    sleepers_.push_back({deadline, wake});
  }
  // After a normal wake advance() has already removed the entry; this matters when the sleep is
  // cancelled or its frame destroyed.
  ScopeExit leave([&] {
    std::lock_guard lock(mutex_);
    std::erase_if(sleepers_, [&](const Sleeper& s) { return s.wake == wake; });
  });
  co_await wake->wait();
}

void FakeSteadyClock::advance(duration delta) {
  std::vector<std::shared_ptr<Event>> due;
  {
    std::lock_guard lock(mutex_);
    now_ += delta;
    std::erase_if(sleepers_, [&](const Sleeper& s) {
      if (s.deadline > now_) return false;
      due.push_back(s.wake);
      return true;
    });
  }
  // Set after the lock is released, since a woken sleeper locks mutex_ itself on its way out.
  for (const auto& wake : due) wake->set();
}

void FakeSteadyClock::set_auto_advance(bool on) {
  {
    std::lock_guard lock(mutex_);
    auto_advance_ = on;
  }
  if (on) advance(duration::zero());
}

size_t FakeSteadyClock::sleepers() const {
  std::lock_guard lock(mutex_);
  return sleepers_.size();
}

std::vector<SteadyClock::duration> FakeSteadyClock::sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

std::chrono::system_clock::time_point FakeSystemClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void FakeSystemClock::advance(std::chrono::system_clock::duration delta) {
  std::lock_guard lock(mutex_);
  now_ += delta;
}

}  // namespace orvix_core::runtime::testing
