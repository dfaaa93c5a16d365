// Posts that need not wake the thread they go to, when it wakes soon anyway, and timers that
// run in wake-ups the thread has anyway.
//
// Made for the sent-packet notice: when libwebrtc's worker and network threads were two, each
// audio packet the worker's pacer handed to the network thread came back as a posted notice to
// the worker's congestion controller once the socket had taken it, which woke the sleeping
// worker about fifty times a second to note a send time that feedback from the other side asks
// for tens of milliseconds later. The network thread is the worker thread now (webrtc.h): the
// notice runs at once on the thread that sent the packet, and the packet sockets' LazyWake
// scope (packet_socket_factory.h) no longer meets a post to another thread. What still works
// through this file is the threads' timers, below.
//
// A post made inside a LazyWake scope goes into the target thread's queue at once, in order with
// every other post, but it does not wake a thread that uses a LazyWakeSocketServer if that
// thread will wake within kLazyWakeMs anyway. Otherwise, or for any post made outside such a
// scope, the thread wakes as with libwebrtc's NullSocketServer. A lazily posted task therefore
// runs at most kLazyWakeMs after it was posted, and sooner when anything else wakes the thread:
// nothing is lost or reordered, only a wake-up is shared.
//
// The same server keeps the thread's low-precision delayed tasks (SlackThread hands them over):
// such a timer runs with the thread's first wake-up at or after the time it falls due, whatever
// woke the thread (a packet, a post, another timer), and the thread wakes for it by itself only
// kLazyTimerSlackMs after that. A thread woken often by other work so runs most of its periodic
// work in wake-ups it has anyway; its next wake-up is then at most a timer's period plus that
// slack away, which kLazyWakeMs covers for a lazy post.
//
// A server with sockets (the network thread's: libwebrtc's physical socket server inside) sleeps
// in their wait, so that a packet read wakes it as before, and runs its due timers with it: in
// an audio call the thread reads or sends a packet every few milliseconds, and its transport,
// feedback and statistics timers, which woke it on a grid of their own (slack_thread.h), now
// mostly go with those wake-ups.

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "absl/functional/any_invocable.h"
#include "rtc_base/socket_server.h"
#include "rtc_base/thread.h"

namespace brenthal {

// How late a lazily posted task may run.
inline constexpr int64_t kLazyWakeMs = 32;

// Lives on the stack of the posting thread: its posts, while it lasts, are lazy. Nests.
class LazyWake {
 public:
  LazyWake();
  ~LazyWake();
  LazyWake(const LazyWake&) = delete;
  LazyWake& operator=(const LazyWake&) = delete;

  // Whether the calling thread is inside a LazyWake scope.
  [[nodiscard]] static bool active_here();

 private:
  const bool outer_;
};

// The socket server of a thread that lets lazy posts and low-precision timers wait for the
// thread's next wake-up: without sockets (as rtc::NullSocketServer), or with `sockets` (whose
// wait it sleeps in and whose sockets it makes). Wait runs on the thread; WakeUp on any thread.
class LazyWakeSocketServer final : public rtc::SocketServer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit LazyWakeSocketServer(std::unique_ptr<rtc::SocketServer> sockets = nullptr);

  // The thread's low-precision delayed task, due `delay` from now: it runs at the thread's first
  // wake-up from then on, and no later than `kLazyTimerSlackMs` after. Any thread.
  void add_timer(webrtc::TimeDelta delay, absl::AnyInvocable<void() &&> task);

  // Hands the timers due by now to the thread's queue, earliest first. Any thread; not under
  // mutex_. A read on one of the sockets calls it: libwebrtc handles a packet inside the
  // sockets' wait, which goes on after it until the wait's end or a post.
  void post_due_timers();

  void SetMessageQueue(rtc::Thread* thread) override;
  bool Wait(webrtc::TimeDelta max_wait_duration, bool process_io) override;
  void WakeUp() override;
  rtc::Socket* CreateSocket(int family, int type) override;

  // How late a timer may run at most: within the 17 ms libwebrtc allows.
  static constexpr int64_t kLazyTimerSlackMs = 16;

 private:
  // Ends the thread's wait (the sockets' or the condition's). Not under mutex_.
  void wake_thread();

  const std::unique_ptr<rtc::SocketServer> sockets_;  // none for a thread without sockets
  std::mutex mutex_;
  rtc::Thread* thread_ = nullptr;  // guarded by mutex_: null once the thread is destroyed
  // guarded by mutex_: the timers not yet handed to the thread, by due time (equal ones in order)
  std::multimap<Clock::time_point, absl::AnyInvocable<void() &&>> timers_;
  // When the earliest of timers_ falls due (Clock ticks since its epoch; the maximum when there
  // is none), read without mutex_ so that posts and waits look into timers_ only when one is due.
  std::atomic<Clock::rep> earliest_due_{Clock::time_point::max().time_since_epoch().count()};
  std::condition_variable woken_cv_;
  bool woken_ = false;                        // guarded by mutex_: a WakeUp not yet taken by Wait
  bool waiting_ = false;                      // guarded by mutex_
  std::optional<Clock::time_point> wait_end_;  // guarded by mutex_: none while waiting forever
  // guarded by mutex_: the latest time a lazy post made while the thread was not waiting may run
  std::optional<Clock::time_point> lazy_due_;
};

}  // namespace brenthal
