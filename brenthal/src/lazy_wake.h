// Posts that need not wake the thread they go to, when it wakes soon anyway.
//
// Every audio packet a call sends makes a round trip between libwebrtc's threads: the worker
// hands the packet to the network thread, and once the socket has taken it the network thread
// tells the worker's congestion controller that it left (the sent-packet notice). The notice
// woke the sleeping worker about fifty times a second, only to note a send time that feedback
// from the other side will ask for tens of milliseconds later.
//
// A post made inside a LazyWake scope goes into the target thread's queue at once, in order with
// every other post, but it does not wake a thread that uses a LazyWakeSocketServer if that
// thread will wake within kLazyWakeMs anyway (for a timer of its own; the worker's fall on
// SlackThread's grid). Otherwise, or for any post made outside such a scope, the thread wakes as
// with libwebrtc's NullSocketServer. A lazily posted task therefore runs at most kLazyWakeMs
// after it was posted, and sooner when anything else wakes the thread: nothing is lost or
// reordered, only a wake-up is shared.

#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "rtc_base/socket_server.h"

namespace brenthal {

// How late a lazily posted task may run: one step of SlackThread's timer grid.
inline constexpr int64_t kLazyWakeMs = 16;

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

// The socket server of a thread without sockets (as rtc::NullSocketServer) that lets lazy posts
// wait for the thread's next wake-up. Wait runs on the thread; WakeUp on any thread.
class LazyWakeSocketServer final : public rtc::SocketServer {
 public:
  using Clock = std::chrono::steady_clock;

  bool Wait(webrtc::TimeDelta max_wait_duration, bool process_io) override;
  void WakeUp() override;
  rtc::Socket* CreateSocket(int family, int type) override;

 private:
  std::mutex mutex_;
  std::condition_variable woken_cv_;
  bool woken_ = false;                        // guarded by mutex_: a WakeUp not yet taken by Wait
  bool waiting_ = false;                      // guarded by mutex_
  std::optional<Clock::time_point> wait_end_;  // guarded by mutex_: none while waiting forever
  // guarded by mutex_: the latest time a lazy post made while the thread was not waiting may run
  std::optional<Clock::time_point> lazy_due_;
};

}  // namespace brenthal
