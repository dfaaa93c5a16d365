/*
 * Checks that a set of tasks can be cancelled as a whole and that no task is left in it, whether
 * tasks end, are aborted, are spawned during or after a close, or are dropped with their runtime.
 * Long-lived tasks sleep on a fake clock that moves only when a test advances it. The tests wait
 * until the clock counts the expected sleepers before they close, abort or advance, so that the
 * tasks are known to be parked. Results are read through the handles, which stay usable after a
 * task has left the set.
 */
#include "core/runtime/task_set.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/runtime/runtime.h"
#include "core/runtime/testing/block_on.h"
#include "core/runtime/testing/fake_clock.h"
#include "core/tests/runtime_fixture.h"

namespace orvix_core::runtime {
namespace {

using namespace std::chrono_literals;
using testing::block_on;
using testing::FakeSteadyClock;

class TaskSetTest : public testing::RuntimeFixture {
 protected:
  TaskSetTest() : RuntimeFixture({.name = "orvix-engine", .workers = 4}) {}

  // After `set` was closed: it empties, and each of `handles` ends cancelled.
  void expect_emptied_by_close(TaskSet& set, std::vector<JoinHandle<void>>& handles) {
    // An ASSERT here leaves only this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    ASSERT_TRUE(run(set.wait_until_empty()));
    EXPECT_EQ(set.size(), 0u);
    for (auto& handle : handles) {
      const auto result = join(handle);
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind, TaskEnd::Cancelled);
    }
  }

  FakeSteadyClock clock_;
};

// 24 h is far beyond the 3 s a test advances, so such a task ends by being cancelled or dropped.
// It holds the clock by reference, so the clock must outlive it.
Awaitable<void> sleep_forever(FakeSteadyClock& clock) { co_await clock.sleep_for(24h); }

// The body runs only once the task is first resumed, so the flag tells whether a spawned task ever
// started.
Awaitable<void> mark(bool& polled) {
  polled = true;
  co_return;
}

TEST_F(TaskSetTest, TasksTakeRisingNumbersNeverReused) {
  TaskSet set(runtime_->executor());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(join(set.spawn([]() -> Awaitable<void> { co_return; }())));
  EXPECT_EQ(set.last_number(), 3u);
  // Emptiness is waited for separately, as a join only tells that the task itself has ended.
  ASSERT_TRUE(run(set.wait_until_empty()));
  EXPECT_EQ(set.size(), 0u);
  // Numbers are never reused once their tasks ended.
  ASSERT_TRUE(join(set.spawn([]() -> Awaitable<void> { co_return; }())));
  EXPECT_EQ(set.last_number(), 4u);
}

TEST_F(TaskSetTest, CloseCancelsEveryTaskAndEmptiesTheSet) {
  TaskSet set(runtime_->executor());
  EXPECT_TRUE(run(set.wait_until_empty()));  // empty: at once

  std::vector<JoinHandle<void>> handles;
  for (int i = 0; i < 5; ++i) handles.push_back(set.spawn(sleep_forever(clock_)));
  while (clock_.sleepers() < 5) std::this_thread::yield();
  EXPECT_EQ(set.size(), 5u);

  set.close();
  ASSERT_NO_FATAL_FAILURE(expect_emptied_by_close(set, handles));
  // A second close only repeats the cancellation of what is left: nothing.
  set.close();
  EXPECT_TRUE(set.is_closed());
}

TEST_F(TaskSetTest, AfterCloseSpawnsStartNothing) {
  TaskSet set(runtime_->executor());
  std::atomic<bool> polled{false};
  std::atomic<bool> closed{false};
  // A running task of the set spawns into it after the close.
  auto survivor = set.spawn(
      [](TaskSet set, std::atomic<bool>& polled,
         std::atomic<bool>& closed) -> Awaitable<TaskResult<void>> {
        // Posting to its own executor gives the worker back on each round and is a waiting point
        // at which the abort can take hold.
        while (!closed)
          co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        // The coroutine has its own copy of the set, which must share its state with the original;
        // otherwise the close outside wouldn't stop this spawn.
        auto late = set.spawn([](std::atomic<bool>& polled) -> Awaitable<void> {
          polled = true;
          co_return;
        }(polled));
        co_return co_await late.join();
      }(set, polled, closed));
  // The close aborts the survivor at its next wait, or it reaches its late spawn first; either
  // way nothing spawned after the close runs.
  set.close();
  // Set after the close, so a survivor that leaves its loop is certain to spawn into a closed set.
  closed = true;
  // A spawn into a closed set still gives a handle that can be joined; it ends as cancelled and
  // doesn't wait forever.
  const auto direct = join(set.spawn([](std::atomic<bool>& polled) -> Awaitable<void> {
    polled = true;
    co_return;
  }(polled)));
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error().kind, TaskEnd::Cancelled);
  const auto survived = join(survivor);
  // The survivor was cancelled at a waiting point, or reached its spawn and saw cancellation.
  if (survived) {
    // Two layers: the survivor itself ended well, and the value it returned is the cancelled
    // result of its late task.
    ASSERT_FALSE(*survived);
    EXPECT_EQ(survived->error().kind, TaskEnd::Cancelled);
  } else {
    EXPECT_EQ(survived.error().kind, TaskEnd::Cancelled);
  }
  EXPECT_FALSE(polled);
  EXPECT_EQ(set.size(), 0u);
}

TEST_F(TaskSetTest, AbortingOneTaskRemovesItsEntry) {
  TaskSet set(runtime_->executor());
  auto first = set.spawn(sleep_forever(clock_));
  auto second = set.spawn(sleep_forever(clock_));
  while (clock_.sleepers() < 2) std::this_thread::yield();
  first.abort();
  EXPECT_FALSE(join(first));
  // Only the aborted task's entry goes; the other is still counted and still running.
  EXPECT_EQ(set.size(), 1u);
  EXPECT_FALSE(second.is_finished());
  set.close();
  EXPECT_TRUE(run(set.wait_until_empty()));
}

TEST_F(TaskSetTest, WaitUntilEmptyGivesUpAtItsDeadline) {
  TaskSet set(runtime_->executor());
  auto sleeper = set.spawn(sleep_forever(clock_));
  while (clock_.sleepers() < 1) std::this_thread::yield();
  // The waiter is spawned on the runtime and not in the set, which would otherwise count the
  // waiter itself and never become empty. It is the second sleeper on the clock, so the advance
  // meets a wait already under way.
  auto waiter = spawn(runtime_->executor(), set.wait_until_empty_until(clock_, clock_.now() + 3s));
  while (clock_.sleepers() < 2) std::this_thread::yield();
  clock_.advance(3s);
  const auto gave_up = join(waiter);
  ASSERT_TRUE(gave_up);
  EXPECT_FALSE(*gave_up);
  EXPECT_EQ(set.size(), 1u);  // the sleeper still waits for its 24 h

  set.close();
  // Nobody advances the clock now, so a true result means the set emptied and the deadline played
  // no part.
  const auto emptied = run(set.wait_until_empty_until(clock_, clock_.now() + 3s));
  ASSERT_TRUE(emptied);
  EXPECT_TRUE(*emptied);
}

TEST_F(TaskSetTest, CloseRacingSpawnsLeavesNoTaskBehind) {
  for (int round = 0; round < 20; ++round) {
    TaskSet set(runtime_->executor());
    std::vector<std::thread> spawners;
    // Guards only the vector of handles. The spawn happens before the lock is taken, so spawns
    // still race each other and the close.
    std::mutex handles_mutex;
    std::vector<JoinHandle<void>> handles;
    for (int t = 0; t < 4; ++t) {
      spawners.emplace_back([&] {
        for (int i = 0; i < 50; ++i) {
          auto handle = set.spawn(sleep_forever(clock_));
          std::lock_guard lock(handles_mutex);
          handles.push_back(std::move(handle));
        }
      });
    }
    // Moves the close through the spawning, from 0 µs in the first round to 950 µs in the last, so
    // that it falls at different points.
    std::this_thread::sleep_for(std::chrono::microseconds(50 * round));
    set.close();
    // All 200 handles must be in the vector before it is read. Each has to end cancelled, whether
    // its spawn came before or after the close.
    for (auto& spawner : spawners) spawner.join();
    ASSERT_NO_FATAL_FAILURE(expect_emptied_by_close(set, handles));
    EXPECT_EQ(clock_.sleepers(), 0u);
  }
}

TEST_F(TaskSetTest, TasksDroppedWithTheirRuntimeLeaveTheSet) {
  TaskSet set(runtime_->executor());
  auto started = set.spawn(sleep_forever(clock_));
  while (clock_.sleepers() < 1) std::this_thread::yield();
  // After the shutdown a spawned task is no longer run, but the set isn't closed, so it still
  // takes the new task and counts two.
  runtime_->shutdown();
  bool polled = false;
  auto unstarted = set.spawn(mark(polled));
  EXPECT_EQ(set.size(), 2u);
  runtime_.reset();  // drops both tasks: one waiting, one that never ran
  EXPECT_FALSE(polled);
  EXPECT_TRUE(started.is_finished());
  EXPECT_TRUE(unstarted.is_finished());
  // The set outlives the runtime here, so entries must also go when tasks are destroyed without
  // having finished.
  EXPECT_EQ(set.size(), 0u);
}

}  // namespace
}  // namespace orvix_core::runtime
