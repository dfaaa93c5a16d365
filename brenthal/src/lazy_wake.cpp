#include "brenthal/src/lazy_wake.h"

#include <algorithm>

namespace brenthal {
namespace {

thread_local bool lazy_here = false;

}  // namespace

LazyWake::LazyWake() : outer_(!lazy_here) { lazy_here = true; }

LazyWake::~LazyWake() {
  if (outer_) lazy_here = false;
}

bool LazyWake::active_here() { return lazy_here; }

bool LazyWakeSocketServer::Wait(webrtc::TimeDelta max_wait_duration, bool /*process_io*/) {
  std::unique_lock lock(mutex_);
  std::optional<Clock::time_point> end;
  if (max_wait_duration.IsFinite())
    end = Clock::now() + std::chrono::microseconds(std::max<int64_t>(0, max_wait_duration.us()));
  // A lazy post came while the thread was busy, after it last looked at its queue.
  if (lazy_due_ && (!end || *lazy_due_ < *end)) end = lazy_due_;
  lazy_due_.reset();
  waiting_ = true;
  wait_end_ = end;
  if (end)
    woken_cv_.wait_until(lock, *end, [this] { return woken_; });
  else
    woken_cv_.wait(lock, [this] { return woken_; });
  woken_ = false;
  waiting_ = false;
  return true;
}

void LazyWakeSocketServer::WakeUp() {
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
  woken_ = true;
  woken_cv_.notify_one();
}

rtc::Socket* LazyWakeSocketServer::CreateSocket(int /*family*/, int /*type*/) { return nullptr; }

}  // namespace brenthal
