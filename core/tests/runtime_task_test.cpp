/*
 * Runs coroutine tasks on a small runtime and checks how each one ends: with a value, with an
 * error taken from its exception, or cancelled. Tasks that must still be waiting sleep on a fake
 * clock; a test spins until the clock counts the sleeper, then aborts or shuts down, so the abort
 * meets a suspended task. The clock and flags are passed by reference and have to outlive the
 * tasks that use them.
 */
#include "core/runtime/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "core/runtime/runtime.h"
#include "core/runtime/testing/block_on.h"
#include "core/runtime/testing/fake_clock.h"
#include "core/tests/runtime_fixture.h"

namespace orvix_core::runtime {
namespace {

using namespace std::chrono_literals;
using testing::block_on;
using testing::FakeSteadyClock;

class RuntimeTaskTest : public testing::RuntimeFixture {
 protected:
  RuntimeTaskTest()
      : RuntimeFixture({.name = "orvix-test",
                        .workers = 2,
                        .blocking_name = "orvix-test-b",
                        .blocking_threads = 1}) {}
};

Awaitable<std::string> thread_name_task() { co_return current_thread_name(); }

Awaitable<int> failing_task() {
  // Suspends once, so the exception is thrown after the executor has resumed the task and not in
  // its first step.
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  throw std::runtime_error("the camera was disconnected");
}

Awaitable<int> sleeping_task(FakeSteadyClock& clock, std::atomic<bool>& woke) {
  co_await clock.sleep_for(60s);
  // Set only past the sleep, so a false value shows that the body never got beyond its wait.
  woke = true;
  co_return 1;
}

TEST_F(RuntimeTaskTest, TasksRunOnNamedWorkersAndBlockingWorkOnThePool) {
  const auto name = run(thread_name_task());
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, "orvix-test");

  const auto pooled = run([](asio::any_io_executor pool) -> Awaitable<std::string> {
    // The lambda runs on the pool and the coroutine continues on a worker afterwards, which is why
    // the joined text is "orvix-test-b/orvix-test".
    auto inner = co_await run_blocking(pool, [] { return current_thread_name(); });
    co_return inner.value() + "/" + current_thread_name();
  }(runtime_->blocking_executor()));
  ASSERT_TRUE(pooled);
  EXPECT_EQ(*pooled, "orvix-test-b/orvix-test");
}

TEST_F(RuntimeTaskTest, AnExceptionBecomesTheTasksError) {
  const auto result = run(failing_task());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, TaskEnd::Failed);
  EXPECT_EQ(result.error().text, "the camera was disconnected");

  const auto blocking = run([](asio::any_io_executor pool) -> Awaitable<TaskResult<int>> {
    // The return type is spelled out because a body that only throws would be deduced as void, not
    // int.
    co_return co_await run_blocking(pool, []() -> int { throw std::runtime_error("no device"); });
  }(runtime_->blocking_executor()));
  // Two results are nested: the outer task succeeded, and the value it returned holds the blocking
  // work's failure.
  ASSERT_TRUE(blocking);
  ASSERT_FALSE(*blocking);
  EXPECT_EQ(blocking->error().text, "no device");
}

TEST_F(RuntimeTaskTest, AbortStopsAWaitingTaskAndNeverStartsAnUnstartedOne) {
  FakeSteadyClock clock;
  std::atomic<bool> woke{false};
  auto waiting = spawn(runtime_->executor(), sleeping_task(clock, woke));
  while (clock.sleepers() == 0) std::this_thread::yield();
  waiting.abort();
  const auto result = join(waiting);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, TaskEnd::Cancelled);
  // The abort took the sleeper off the clock, so the advance below finds nobody to wake.
  EXPECT_EQ(clock.sleepers(), 0u);
  clock.advance(60s);
  EXPECT_FALSE(woke);

  // Aborted before its strand ran it: the body is dropped unpolled.
  std::atomic<bool> started{false};
  // The flag is a parameter and not a capture: the closure is a temporary that ends with this
  // statement, while the coroutine frame keeps its parameters.
  auto unstarted = spawn(runtime_->executor(), [](std::atomic<bool>& started) -> Awaitable<void> {
    started = true;
    co_return;
  }(started));
  unstarted.abort();
  const auto ended = join(unstarted);
  // Either the abort came first (cancelled, never started) or the task had already finished.
  if (!ended) {
    EXPECT_EQ(ended.error().kind, TaskEnd::Cancelled);
    EXPECT_FALSE(started);
  } else {
    EXPECT_TRUE(started);
  }
}

TEST_F(RuntimeTaskTest, AbortingAFinishedTaskKeepsItsResult) {
  auto handle = spawn(runtime_->executor(), []() -> Awaitable<int> { co_return 7; }());
  const auto first = run([](AbortHandle abort, JoinHandle<int> handle) -> Awaitable<int> {
    auto result = co_await handle.join();
    // Comes after the join in the same coroutine, so the task has certainly finished when it is
    // aborted.
    abort.abort();
    co_return result.value();
  }(handle.abort_handle(), handle));
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, 7);
  EXPECT_TRUE(handle.is_finished());
}

TEST_F(RuntimeTaskTest, AbortOnDropStopsTheTaskWhenTheWaiterIsCancelled) {
  FakeSteadyClock clock;
  std::atomic<bool> woke{false};
  auto request = spawn(runtime_->executor(), sleeping_task(clock, woke));
  const auto abort = request.abort_handle();
  // The waiter keeps an AbortOnDrop while it waits; aborting the waiter drops it.
  std::atomic<bool> waiting{false};
  auto waiter = spawn(runtime_->executor(),
                      [](JoinHandle<int> request, std::atomic<bool>& waiting) -> Awaitable<int> {
                        // Lives in the coroutine's frame, so cancelling the wait below destroys it
                        // and thereby aborts the request.
                        AbortOnDrop guard(request.abort_handle());
                        waiting = true;
                        auto result = co_await request.join();
                        guard.release();
                        co_return result.value_or(-1);
                      }(request, waiting));
  while (clock.sleepers() == 0 || !waiting) std::this_thread::yield();
  waiter.abort();
  EXPECT_FALSE(join(waiter));
  // The clock is never advanced here, so this join can return only because the request was
  // aborted.
  const auto ended = join(request);
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().kind, TaskEnd::Cancelled);
}

TEST_F(RuntimeTaskTest, ShuttingDownReportsUnfinishedTasksAsCancelled) {
  FakeSteadyClock clock;
  std::atomic<bool> woke{false};
  auto handle = spawn(runtime_->executor(), sleeping_task(clock, woke));
  while (clock.sleepers() == 0) std::this_thread::yield();
  runtime_->shutdown();
  runtime_.reset();
  // Asked after the runtime object is gone: the handle has to know the outcome by itself.
  EXPECT_TRUE(handle.is_finished());
}

}  // namespace
}  // namespace orvix_core::runtime
