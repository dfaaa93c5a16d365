// An executor on a virtual clock for tests: nothing runs until the test drives it.
//
// run_until_idle() runs posted closures and background work (inline, on the test thread);
// advance(d) moves the clock forward by d, firing due timers in time order. Single test thread;
// post() may still be called from other threads.
#pragma once

#include <deque>
#include <map>
#include <mutex>

#include "platform/kit/async/executor.h"

namespace kit::testing {

class FakeExecutor : public Executor {
 public:
  FakeExecutor();

  TimePoint now() const override { return now_; }
  void post(std::function<void()> fn) override;
  TimerId post_after(Duration delay, std::function<void()> fn) override;
  void cancel_timer(TimerId id) override;
  void post_background(std::function<void()> fn) override;
  bool run_until(const std::function<bool()>& done, Duration limit) override;

  // Runs everything that is ready now, including what that posts.
  void run_until_idle();
  // Moves the clock forward by `d`, running due timers and what they post.
  void advance(Duration d);
  [[nodiscard]] std::size_t pending_timers() const { return timers_.size(); }

 private:
  bool run_one_ready();
  bool fire_next_timer_until(TimePoint limit);

  TimePoint now_;
  TimerId next_timer_ = 1;
  std::multimap<TimePoint, std::pair<TimerId, std::function<void()>>> timers_;
  std::mutex mutex_;
  std::deque<std::function<void()>> ready_;  // guarded by mutex_
};

}  // namespace kit::testing
