#include "brenthal/src/runtime/lazy_wake.h"

#include <algorithm>
#include <vector>

#include "rtc_base/async_socket.h"

namespace brenthal {
namespace {

thread_local bool lazy_here = false;

// A socket of a server with sockets: each read runs the thread's timers that are due.
class TimerRunningSocket final : public rtc::AsyncSocketAdapter {
 public:
  TimerRunningSocket(rtc::Socket* socket, LazyWakeSocketServer& server)
      : rtc::AsyncSocketAdapter(socket), server_(server) {}

 protected:
  void OnReadEvent(rtc::Socket* socket) override {
    // The reader may destroy this socket.
    LazyWakeSocketServer& server = server_;
    rtc::AsyncSocketAdapter::OnReadEvent(socket);
    server.post_due_timers();
  }

 private:
  LazyWakeSocketServer& server_;
};

}  // namespace

LazyWake::LazyWake() : outer_(!lazy_here) { lazy_here = true; }

LazyWake::~LazyWake() {
  if (outer_) lazy_here = false;
}

bool LazyWake::active_here() { return lazy_here; }

LazyWakeSocketServer::LazyWakeSocketServer(std::unique_ptr<rtc::SocketServer> sockets)
    : sockets_(std::move(sockets)) {}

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
  wake_thread();
}

void LazyWakeSocketServer::wake_thread() {
  if (sockets_)
    sockets_->WakeUp();
  else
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
  if (sockets_) sockets_->SetMessageQueue(thread);
  std::lock_guard lock(mutex_);
  thread_ = thread;
}

bool LazyWakeSocketServer::Wait(webrtc::TimeDelta max_wait_duration, bool process_io) {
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
  bool result = true;
  if (sockets_) {
    // A WakeUp from now on wakes the sockets' wait, or makes it return at once.
    woken_ = false;
    lock.unlock();
    webrtc::TimeDelta wait = webrtc::TimeDelta::PlusInfinity();
    if (end) {
      wait = webrtc::TimeDelta::Micros(std::max<int64_t>(
          0, std::chrono::ceil<std::chrono::microseconds>(*end - Clock::now()).count()));
    }
    result = sockets_->Wait(wait, process_io);
    lock.lock();
  } else if (end) {
    woken_cv_.wait_until(lock, *end, [this] { return woken_; });
  } else {
    woken_cv_.wait(lock, [this] { return woken_; });
  }
  woken_ = false;
  waiting_ = false;
  lock.unlock();
  post_due_timers();
  return result;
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
  wake_thread();
}

rtc::Socket* LazyWakeSocketServer::CreateSocket(int family, int type) {
  rtc::Socket* socket = sockets_ ? sockets_->CreateSocket(family, type) : nullptr;
  return socket ? new TimerRunningSocket(socket, *this) : nullptr;
}

}  // namespace brenthal
