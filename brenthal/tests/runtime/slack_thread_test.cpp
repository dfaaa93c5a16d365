// libwebrtc's threads with leeway: low-precision delayed tasks move to a 16 ms grid so they
// share wake-ups; high-precision ones keep their time.

#include "brenthal/src/runtime/slack_thread.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "brenthal/src/runtime/webrtc.h"
#include "rtc_base/event.h"
#include "rtc_base/thread.h"
#include "rtc_base/time_utils.h"

namespace brenthal {
namespace {

TEST(SlackDelay, MovesADelayedTaskToTheNextGridPointAndKeepsOneWithoutDelay) {
  struct Row {
    int64_t now_ms, delay_ms, expected_ms;
  };
  for (const Row& row : std::vector<Row>{
           {0, 25, 32},         // due at 25: runs at 32
           {100, 25, 28},       // due at 125: runs at 128
           {96, 16, 16},        // due on a grid point: unchanged
           {1000, 1, 8},        // due at 1001: runs at 1008
           {1007, 1000, 1009},  // a one-second timer: at most a step late
           {5, 0, 0},           // no delay: as soon as the thread is free
           {5, -3, -3},
       }) {
    EXPECT_EQ(slack_delay_ms(row.now_ms, row.delay_ms), row.expected_ms)
        << "now " << row.now_ms << " delay " << row.delay_ms;
  }
  // Never early, less than a step late, and on the grid, wherever the clock stands.
  for (int64_t now = 0; now < 3 * kSlackGridMs; ++now) {
    for (int64_t delay = 1; delay <= 60; ++delay) {
      const int64_t slacked = slack_delay_ms(now, delay);
      ASSERT_GE(slacked, delay) << now << " " << delay;
      ASSERT_LT(slacked - delay, kSlackGridMs) << now << " " << delay;
      ASSERT_EQ((now + slacked) % kSlackGridMs, 0) << now << " " << delay;
    }
  }
}

// On each of the runtime's threads, at a grid point, posts a low-precision task due in 15 ms,
// another due in 1 ms and a high-precision one due in 2 ms. Neither thread wakes for the 1 ms
// task: it runs with the high-precision one, in the wake-up at 2 ms, and the 15 ms one on its
// own at most a grid step late. (A thread without leeway runs each when it falls due: 1, 2,
// 15 ms; one with its timers on the grid runs the high-precision one first, then both
// low-precision ones at 16 ms.)
TEST(SlackThread, TheRuntimesThreadsRunLowPrecisionTasksInWakeUpsTheyShare) {
  auto runtime = RtcRuntime::create();
  struct Ran {
    std::string what;
    int64_t at_ms;  // after the posts
    bool operator==(const Ran&) const = default;
  };
  struct Row {
    const char* name;
    rtc::Thread* thread;
    std::vector<Ran> expected;  // in order, each no earlier than its time
  };
  for (const Row& row : std::vector<Row>{
           {"network",
            runtime->network_thread(),
            {{"low 1 ms", 2}, {"high 2 ms", 2}, {"low 15 ms", 15}}},
           {"signaling",
            runtime->signaling_thread(),
            {{"low 1 ms", 2}, {"high 2 ms", 2}, {"low 15 ms", 15}}},
       }) {
    std::mutex mutex;
    std::vector<Ran> ran;  // guarded by mutex
    int64_t start = 0;
    rtc::Event done;
    auto note = [&](const char* what) {
      std::lock_guard lock(mutex);
      ran.push_back({what, rtc::TimeMillis() - start});
      if (ran.size() == 3) done.Set();
    };
    // Post all three within one millisecond that starts a grid step; when the clock moves on
    // meanwhile (the thread was preempted), let them run and try again.
    for (bool within_one_ms = false; !within_one_ms;) {
      {
        std::lock_guard lock(mutex);
        ran.clear();
      }
      row.thread->BlockingCall([&] {
        start = rtc::TimeMillis();
        while (start % kSlackGridMs != 0) start = rtc::TimeMillis();
        row.thread->PostDelayedTask([&] { note("low 15 ms"); }, webrtc::TimeDelta::Millis(15));
        row.thread->PostDelayedTask([&] { note("low 1 ms"); }, webrtc::TimeDelta::Millis(1));
        row.thread->PostDelayedHighPrecisionTask([&] { note("high 2 ms"); },
                                                 webrtc::TimeDelta::Millis(2));
        within_one_ms = rtc::TimeMillis() == start;
      });
      ASSERT_TRUE(done.Wait(webrtc::TimeDelta::Seconds(5))) << row.name;
    }
    std::lock_guard lock(mutex);
    ASSERT_EQ(ran.size(), row.expected.size()) << row.name;
    for (size_t i = 0; i < ran.size(); ++i) {
      EXPECT_EQ(ran[i].what, row.expected[i].what) << row.name << " #" << i;
      EXPECT_GE(ran[i].at_ms, row.expected[i].at_ms) << row.name << " " << ran[i].what;
    }
  }
}

}  // namespace
}  // namespace brenthal
