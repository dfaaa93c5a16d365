// Tasks on the fake executor: timers, cancellation, detaching, channels, background work.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/kit/app/app.h"
#include "platform/kit/async/background.h"
#include "platform/kit/async/channel.h"
#include "platform/kit/async/task.h"
#include "platform/kit/testing/fake_executor.h"

namespace {

using namespace std::chrono_literals;
using kit::Task;

// Sets a flag when destroyed, to see a cancelled task's locals go.
struct Witness {
  // Not owned: the flag must outlive the coroutine frame that holds the witness, so the tests
  // declare it before the handle.
  bool* destroyed;
  ~Witness() { *destroyed = true; }
};

class TaskTest : public ::testing::Test {
 protected:
  kit::testing::FakeExecutor executor;
};

// A coroutine frame stores reference parameters as references, so the executor and the log must
// outlive the task. The log tells how far the body got: "start" before the timer is set, "woke"
// after it fires.
Task<int> sleepy(kit::Executor& ex, std::vector<std::string>& log, bool* destroyed) {
  // Built when the body first runs, not when the coroutine is created, so a task cancelled before
  // its start leaves the flag false.
  Witness w{destroyed};
  log.push_back("start");
  co_await kit::sleep(ex, 600ms);
  log.push_back("woke");
  co_return 7;
}

TEST_F(TaskTest, SleepWakesAfterItsDelayOnTheVirtualClock) {
  std::vector<std::string> log;
  bool destroyed = false;
  auto handle = kit::spawn(executor, sleepy(executor, log, &destroyed));
  // Lets the task reach its sleep at virtual time zero, so that 599 ms later it still waits and 1
  // ms more wakes it.
  executor.run_until_idle();
  EXPECT_EQ(log, std::vector<std::string>{"start"});
  executor.advance(599ms);
  EXPECT_FALSE(handle.done());
  executor.advance(1ms);
  ASSERT_TRUE(handle.done());
  EXPECT_EQ(handle.take_result(), 7);
}

TEST_F(TaskTest, DroppingTheHandleCancelsAndRunsDestructors) {
  std::vector<std::string> log;
  bool destroyed = false;
  {
    auto handle = kit::spawn(executor, sleepy(executor, log, &destroyed));
    executor.run_until_idle();
    EXPECT_EQ(executor.pending_timers(), 1u);
  }
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(executor.pending_timers(), 0u);
  // Goes well past the 600 ms deadline: a timer left behind would resume a destroyed frame or log
  // "woke".
  executor.advance(1s);
  EXPECT_EQ(log, std::vector<std::string>{"start"});
}

TEST_F(TaskTest, CancelledBeforeItStartedNeverRuns) {
  std::vector<std::string> log;
  bool destroyed = false;
  // Cancelled before the executor has run anything, so the frame goes while the task is still
  // queued.
  kit::spawn(executor, sleepy(executor, log, &destroyed)).cancel();
  executor.advance(1s);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(destroyed) << "the body never started";
}

TEST_F(TaskTest, ReplacingAHandleRestartsTheDelay) {
  // The delayed-save pattern: a burst of edits saves once, after the last one.
  int saves = 0;
  kit::TaskHandle<void> pending;
  auto save_later = [&]() -> Task<void> {
    co_await kit::sleep(executor, 600ms);
    ++saves;
  };
  // The spawns happen at 0, 100 and 200 ms, and assigning the new handle drops the old one, which
  // cancels its task. The loop ends at 300 ms and the last sleep is due at 200 + 600 = 800 ms. The
  // 499 ms step stops at 799, past the 600 and 700 ms at which the first two would have saved.
  for (int i = 0; i < 3; ++i) {
    pending = kit::spawn(executor, save_later());
    executor.advance(100ms);
  }
  executor.advance(499ms);
  EXPECT_EQ(saves, 0);
  executor.advance(1ms);
  EXPECT_EQ(saves, 1);
}

TEST_F(TaskTest, ATaskMayDropItsOwnHandleWhileRunning) {
  bool destroyed = false;
  int after = 0;
  kit::TaskHandle<void> self;
  // The captures live in the closure, not in the coroutine frame, so the lambda has to stay alive
  // as long as the task it started.
  auto body = [&]() -> Task<void> {
    Witness w{&destroyed};
    co_await kit::sleep(executor, 10ms);
    self = {};  // cancels this task; it finishes this step first
    ++after;
    // The cancelled task ends at this wait and never comes back from it, which is why the count
    // stays at 1 although the clock runs a full second.
    co_await kit::sleep(executor, 10ms);
    ++after;
  };
  self = kit::spawn(executor, body());
  executor.advance(1s);
  EXPECT_EQ(after, 1);
  EXPECT_TRUE(destroyed);
}

TEST_F(TaskTest, DetachedTasksRunToTheirEnd) {
  std::vector<std::string> log;
  bool destroyed = false;
  kit::spawn(executor, sleepy(executor, log, &destroyed)).detach();
  // No run_until_idle is needed first: advancing starts the queued task and then fires its timer.
  executor.advance(600ms);
  EXPECT_EQ(log, (std::vector<std::string>{"start", "woke"}));
  EXPECT_TRUE(destroyed) << "a finished detached task frees its frame";
}

// A task still waiting when its App goes (on a timer, on a channel, detached or with its handle
// kept elsewhere) is destroyed with the App, its locals too; nothing resumes it afterwards.
TEST_F(TaskTest, TasksOfAnAppEndWithIt) {
  std::vector<std::string> log;
  bool sleeping_gone = false;
  bool receiving_gone = false;
  bool held_gone = false;
  auto [tx, rx] = kit::make_channel<int>(executor);
  // The lambda captures nothing and takes the receiver by value, so the frame owns the receiver
  // and the task depends on no closure.
  auto receive = [](kit::Receiver<int> rx, std::vector<std::string>& log,
                    bool* destroyed) -> Task<void> {
    Witness w{destroyed};
    while (co_await rx.recv()) log.push_back("received");
  };
  kit::TaskHandle<int> held;
  {
    // The App borrows the fixture's executor, which outlives it, so the checks after this scope
    // can still look at the timers and move the clock.
    kit::App app({.executor = executor});
    app.spawn(sleepy(executor, log, &sleeping_gone)).detach();
    app.spawn(receive(std::move(rx), log, &receiving_gone)).detach();
    held = app.spawn(sleepy(executor, log, &held_gone));
    executor.run_until_idle();
    // One timer for each sleeping task; the receiving task waits on the channel and holds none.
    ASSERT_EQ(executor.pending_timers(), 2u);
    ASSERT_FALSE(sleeping_gone || receiving_gone || held_gone);
  }
  EXPECT_TRUE(sleeping_gone);
  EXPECT_TRUE(receiving_gone);
  EXPECT_TRUE(held_gone);
  EXPECT_EQ(executor.pending_timers(), 0u);
  // The handle outlives its task here: it stays usable and reports that the task did not finish,
  // since it was destroyed while waiting.
  EXPECT_FALSE(held.done());
  // The sender outlives the receiver. Sending now must neither fail nor wake the destroyed task,
  // so "received" never gets into the log.
  tx.send(1);
  executor.advance(1s);
  EXPECT_EQ(log, (std::vector<std::string>{"start", "start"}));
}

TEST_F(TaskTest, NestedTasksReturnValuesAndCancelTogether) {
  bool inner_destroyed = false;
  auto inner = [&]() -> Task<int> {
    Witness w{&inner_destroyed};
    co_await kit::sleep(executor, 50ms);
    co_return 2;
  };
  auto outer = [&]() -> Task<int> {
    // The inner task runs inside the outer one's wait, without a handle of its own. That is why
    // cancelling the outer task must also destroy the inner frame and its timer.
    int a = co_await inner();
    int b = co_await inner();
    co_return a + b;
  };
  auto done = kit::spawn(executor, outer());
  // One step covers both sleeps: the second begins at 50 ms, while the clock is still moving, and
  // ends at exactly 100.
  executor.advance(100ms);
  ASSERT_TRUE(done.done());
  EXPECT_EQ(done.take_result(), 4);

  // The first run has already set the flag, so it must be cleared for the cancelled run to prove
  // anything.
  inner_destroyed = false;
  auto cancelled = kit::spawn(executor, outer());
  executor.advance(10ms);
  cancelled.cancel();
  EXPECT_TRUE(inner_destroyed);
  EXPECT_EQ(executor.pending_timers(), 0u);
}

TEST_F(TaskTest, ChannelDeliversInOrderAndEndsWhenSendersAreGone) {
  auto [tx, rx] = kit::make_channel<std::string>(executor);
  tx.send("early");  // sent before the receiver waits
  std::vector<std::string> got;
  bool ended = false;
  // The receiver is moved into the frame, and the loop ends when recv gives an empty optional.
  auto reader = [&](kit::Receiver<std::string> rx) -> Task<void> {
    while (auto v = co_await rx.recv()) got.push_back(*v);
    ended = true;
  };
  auto handle = kit::spawn(executor, reader(std::move(rx)));
  executor.run_until_idle();
  tx.send("a");
  tx.send("b");
  executor.run_until_idle();
  EXPECT_EQ(got, (std::vector<std::string>{"early", "a", "b"}));
  // An empty channel is not an ended one: while the sender lives, the reader keeps waiting. Moving
  // the sender into a local that dies at once is what ends the loop.
  EXPECT_FALSE(ended);
  { auto drop = std::move(tx); }
  executor.run_until_idle();
  EXPECT_TRUE(ended);
}

TEST_F(TaskTest, BackgroundResultsComeBackAndAreDroppedAfterCancel) {
  int result = 0;
  auto body = [&]() -> Task<void> {
    result = co_await kit::background(executor, [] { return 21 * 2; });
  };
  auto handle = kit::spawn(executor, body());
  executor.run_until_idle();
  EXPECT_EQ(result, 42);

  result = 0;
  // The task must get as far as queueing its work before it is cancelled. The late result is then
  // thrown away, and the assignment after the wait never happens.
  auto cancelled = kit::spawn(executor, body());
  executor.post([&] { cancelled.cancel(); });  // runs after the work is queued
  executor.run_until_idle();
  EXPECT_EQ(result, 0);
}

TEST_F(TaskTest, BlockOnGivesUpAtItsLimit) {
  auto slow = [&]() -> Task<int> {
    co_await kit::sleep(executor, 2s);
    co_return 1;
  };
  auto handle = kit::spawn(executor, slow());
  // Running out of time leaves the task alive. The sleep is due at 2 s, so the second call,
  // starting at 1 s, gets the value within its own limit.
  EXPECT_EQ(kit::block_on(executor, handle, 1s), std::nullopt);
  EXPECT_EQ(kit::block_on(executor, handle, 2s), std::optional<int>(1));
}

}  // namespace
