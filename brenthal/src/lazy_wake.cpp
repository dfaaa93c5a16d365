#include "brenthal/src/lazy_wake.h"

#include <algorithm>
#include <vector>

namespace brenthal {
namespace {

thread_local bool lazy_here = false;

}  // namespace

LazyWake::LazyWake() : outer_(!lazy_here) { lazy_here = true; }

LazyWake::~LazyWake() {
  if (outer_) lazy_here = false;
}

bool LazyWake::active_here() { return lazy_here; }

void LazyWakeSocketServer::add_timer(webrtc::TimeDelta delay, absl::AnyInvocable<void() &&> task) {
  const Clock::time_point due =
      Clock::now() + std::chrono::microseconds(std::max<int64_t>(0, delay.us()));
  {
    std::lock_guard lock(mutex_);
    timers_.emplace(due, std::move(task));
    earliest_due_ = timers_.begin()->first.time_since_epoch().count();
    // A busy thread looks at its timers before it waits; a waiting one wakes in time by itself
    // if its wait ends before this timer's latest time.
    const Clock::time_point latest = due + std::chrono::milliseconds(kLazyTimerSlackMs);
    if (!waiting_ || (wait_end_ && *wait_end_ <= latest)) return;
    woken_ = true;
  }
  // After the unlock, so that the woken thread does not go straight back to sleep on mutex_.
  woken_cv_.notify_one();
}

void LazyWakeSocketServer::post_due_timers() {
  if (Clock::now().time_since_epoch().count() < earliest_due_) return;
  std::vector<absl::AnyInvocable<void() &&>> due;
  rtc::Thread* thread = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!thread_) return;
    thread = thread_;
    const Clock::time_point now = Clock::now();
    while (!timers_.empty() && timers_.begin()->first <= now) {
      due.push_back(std::move(timers_.begin()->second));
      timers_.erase(timers_.begin());
    }
    earliest_due_ = timers_.empty() ? Clock::time_point::max().time_since_epoch().count()
                                    : timers_.begin()->first.time_since_epoch().count();
  }
  // The thread outlives its socket server's calls: it is destroyed only once stopped, and tells
  // its server before.
  for (auto& task : due) thread->PostTask(std::move(task));
}

void LazyWakeSocketServer::SetMessageQueue(rtc::Thread* thread) {
  std::lock_guard lock(mutex_);
  thread_ = thread;
}

bool LazyWakeSocketServer::Wait(webrtc::TimeDelta max_wait_duration, bool /*process_io*/) {
  // Timers that fell due while the thread was busy go to its queue; then it does not sleep.
  post_due_timers();
  std::unique_lock lock(mutex_);
  std::optional<Clock::time_point> end;
  if (max_wait_duration.IsFinite())
    end = Clock::now() + std::chrono::microseconds(std::max<int64_t>(0, max_wait_duration.us()));
  // A lazy post came while the thread was busy, after it last looked at its queue.
  if (lazy_due_ && (!end || *lazy_due_ < *end)) end = lazy_due_;
  lazy_due_.reset();
  if (!timers_.empty()) {
    const Clock::time_point latest =
        timers_.begin()->first + std::chrono::milliseconds(kLazyTimerSlackMs);
    if (!end || latest < *end) end = latest;
  }
  waiting_ = true;
  wait_end_ = end;
  if (end)
    woken_cv_.wait_until(lock, *end, [this] { return woken_; });
  else
    woken_cv_.wait(lock, [this] { return woken_; });
  woken_ = false;
  waiting_ = false;
  lock.unlock();
  post_due_timers();
  return true;
}

void LazyWakeSocketServer::WakeUp() {
  // A post from elsewhere takes the due timers along, so a thread that never runs out of work
  // still runs them.
  post_due_timers();
  {
    std::lock_guard lock(mutex_);
    if (LazyWake::active_here()) {
      const Clock::time_point due = Clock::now() + std::chrono::milliseconds(kLazyWakeMs);
      if (!waiting_) {
        // Busy: it looks at its queue before it waits again, or waits no longer than `due`.
        if (!lazy_due_ || due < *lazy_due_) lazy_due_ = due;
        return;
      }
      if (wait_end_ && *wait_end_ <= due) return;  // it wakes in time for a timer of its own
    }
    if (woken_) return;  // already told
    woken_ = true;
  }
  woken_cv_.notify_one();
}

rtc::Socket* LazyWakeSocketServer::CreateSocket(int /*family*/, int /*type*/) { return nullptr; }

}  // namespace brenthal
