// libwebrtc's threads with the leeway that libwebrtc's task-queue contract allows a low-precision
// delayed task (PostDelayedTask: up to 17 ms late) actually taken, so that the periodic work of
// many objects shares wake-ups.
//
// A call of two peer connections runs, on the worker thread alone, four 25 ms repeating tasks
// (each connection's transport controller has two), 50 ms receive-side feedback and 1 s RTCP
// and statistics timers; started at unrelated moments, they woke the thread about 140 times a
// second. A SlackThread moves the run time of every low-precision delayed task to the next
// point of a 16 ms grid of libwebrtc's millisecond clock, so everything due within one grid
// step runs in one wake-up: at most about 62 timer wake-ups a second, whatever the number of
// timers. High-precision delayed tasks (the pacer's) and tasks without delay run as before.
// The runtime's threads go further (lazy_wake.h): a low-precision task runs with the first
// wake-up of the thread once it is due (on the network thread, mostly a packet's), and wakes
// the thread itself a grid step late.
//
// A SlackThread is an rtc::Thread in every other respect: made, started, stopped and destroyed
// the same way (destruction stops it and drops the tasks not yet run, on the destroying thread).

#pragma once

#include <cstdint>
#include <memory>

#include "rtc_base/socket_server.h"
#include "rtc_base/thread.h"

namespace brenthal {

// The grid step: within the 17 ms libwebrtc allows.
inline constexpr int64_t kSlackGridMs = 16;

// The delay to ask of rtc::Thread, whose delayed tasks run at their millisecond clock reading
// `now_ms` plus the delay, for a low-precision task asked to run `delay_ms` from `now_ms`: the
// delay to the first grid point at or after the asked time. A delay of zero or less is kept
// (the task runs as soon as the thread is free). Pure.
[[nodiscard]] int64_t slack_delay_ms(int64_t now_ms, int64_t delay_ms);

class LazyWakeSocketServer;

class SlackThread final : public rtc::Thread {
 public:
  // With `timers` (its own socket server), low-precision delayed tasks go to it instead of the
  // grid: they run at the thread's first wake-up once due, and at most a grid step late.
  explicit SlackThread(std::unique_ptr<rtc::SocketServer> socket_server,
                       LazyWakeSocketServer* timers = nullptr);
  ~SlackThread() override;

  // Any thread.
  void PostDelayedTask(absl::AnyInvocable<void() &&> task, webrtc::TimeDelta delay) override;

 private:
  LazyWakeSocketServer* const timers_;
};

// A started-by-the-caller SlackThread whose lazy posts and low-precision timers wait for its
// next wake-up (lazy_wake.h): with no sockets (the signaling thread), and with libwebrtc's
// physical socket server inside (the network thread).
[[nodiscard]] std::unique_ptr<rtc::Thread> make_slack_thread();
[[nodiscard]] std::unique_ptr<rtc::Thread> make_slack_thread_with_sockets();

}  // namespace brenthal
