/*
 * Runs closures and timers inline while a test drives the clock. post() fills a queue that
 * run_until_idle() empties, and post_after() fills a map sorted by time. advance() and run_until()
 * empty the queue before the first timer and after each one.
 */
#include "platform/kit/testing/fake_executor.h"

namespace kit::testing {

FakeExecutor::FakeExecutor() : now_(TimePoint{} + std::chrono::hours(1)) {}

void FakeExecutor::post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  ready_.push_back(std::move(fn));
}

Executor::TimerId FakeExecutor::post_after(Duration delay, std::function<void()> fn) {
  const TimerId id = next_timer_++;
  timers_.emplace(now_ + std::max(delay, Duration::zero()), std::pair{id, std::move(fn)});
  return id;
}

void FakeExecutor::cancel_timer(TimerId id) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->second.first == id) {
      timers_.erase(it);
      return;
    }
  }
}

void FakeExecutor::post_background(std::function<void()> fn) { post(std::move(fn)); }

bool FakeExecutor::run_one_ready() {
  std::function<void()> fn;
  {
    std::lock_guard lock(mutex_);
    if (ready_.empty()) return false;
    fn = std::move(ready_.front());
    ready_.pop_front();
  }
  // mutex_ is free again here, so fn may call post() without deadlocking.
  fn();
  return true;
}

void FakeExecutor::run_until_idle() {
  while (run_one_ready()) {
  }
}

bool FakeExecutor::fire_next_timer_until(TimePoint limit) {
  if (timers_.empty() || timers_.begin()->first > limit) return false;
  // Taken out of the map before it runs, so the callback may add or cancel timers.
  auto node = timers_.extract(timers_.begin());
  now_ = std::max(now_, node.key());
  node.mapped().second();
  return true;
}

void FakeExecutor::advance(Duration d) {
  const TimePoint target = now_ + d;
  run_until_idle();
  while (fire_next_timer_until(target)) run_until_idle();
  now_ = target;
}

bool FakeExecutor::run_until(const std::function<bool()>& done, Duration limit) {
  const TimePoint target = now_ + limit;
  run_until_idle();
  while (!done() && fire_next_timer_until(target)) run_until_idle();
  // On success the clock stays where the last fired timer put it; only a timeout moves it to
  // target.
  if (done()) return true;
  now_ = target;
  return false;
}

}  // namespace kit::testing
