/*
 * Delays low-precision tasks so that several can share one wake-up. A thread built with a timer
 * server hands it such tasks; without one, the delay is stretched to a grid point and posted to
 * rtc::Thread. Both factory functions take the timer server route.
 */
#include "brenthal/src/runtime/slack_thread.h"

#include "brenthal/src/runtime/lazy_wake.h"
#include "rtc_base/physical_socket_server.h"
#include "rtc_base/time_utils.h"

namespace brenthal {

int64_t slack_delay_ms(int64_t now_ms, int64_t delay_ms) {
  if (delay_ms <= 0) return delay_ms;
  // The clock counts from boot: never negative.
  const int64_t due = now_ms + delay_ms;
  // Rounds the due time up, then turns it back into a delay: now 100 and delay 25 are due at 125,
  // which rounds to 128 and gives 28. A due time already on the grid is unchanged.
  return (due + kSlackGridMs - 1) / kSlackGridMs * kSlackGridMs - now_ms;
}

SlackThread::SlackThread(std::unique_ptr<rtc::SocketServer> socket_server,
                         LazyWakeSocketServer* timers)
    : rtc::Thread(std::move(socket_server)), timers_(timers) {}

// rtc::Thread asks every subclass to stop it before its own parts go.
SlackThread::~SlackThread() { Stop(); }

void SlackThread::PostDelayedTask(absl::AnyInvocable<void() &&> task, webrtc::TimeDelta delay) {
  if (timers_) {
    timers_->add_timer(delay, std::move(task));
    return;
  }
  // rtc::Thread counts in whole milliseconds, rounding a delay up.
  const int64_t delay_ms = delay.RoundUpTo(webrtc::TimeDelta::Millis(1)).ms();
  rtc::Thread::PostDelayedHighPrecisionTask(
      std::move(task), webrtc::TimeDelta::Millis(slack_delay_ms(rtc::TimeMillis(), delay_ms)));
}

namespace {

std::unique_ptr<rtc::Thread> lazy_slack_thread(std::unique_ptr<rtc::SocketServer> sockets) {
  auto timers = std::make_unique<LazyWakeSocketServer>(std::move(sockets));
  // Taken before the move: the thread then owns the server, and this pointer still refers to the
  // same object.
  LazyWakeSocketServer* raw = timers.get();
  return std::make_unique<SlackThread>(std::move(timers), raw);
}

}  // namespace

std::unique_ptr<rtc::Thread> make_slack_thread() { return lazy_slack_thread(nullptr); }

std::unique_ptr<rtc::Thread> make_slack_thread_with_sockets() {
  return lazy_slack_thread(std::make_unique<rtc::PhysicalSocketServer>());
}

}  // namespace brenthal
