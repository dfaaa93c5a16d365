/*
 * Checks how values, locks and fake time pass between tasks on a small runtime and the test's own
 * threads. The test thread spawns coroutines, waits until they are parked, then frees a place, a
 * lock or a deadline and looks at the order in which they go on. Coroutine lambdas here take their
 * state as parameters and capture nothing: parameters live in the coroutine's frame, while the
 * lambda object is gone by the time the task runs.
 */
#include "core/runtime/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/async_mutex.h"
#include "core/runtime/runtime.h"
#include "core/runtime/testing/block_on.h"
#include "core/runtime/testing/fake_clock.h"

namespace orvix_core::runtime {
namespace {

using namespace std::chrono_literals;
using testing::block_on;
using testing::FakeSteadyClock;

class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = Runtime::start({.name = "orvix-test", .workers = 2});
    ASSERT_TRUE(started) << started.error();
    runtime_ = std::move(*started);
  }
  // Takes off two layers, whether the body ended in time and whether it ended well, and moves the
  // value out, so the body has to succeed. When the body is a handle's join(), T is itself a task
  // result, which is why callers go on to use .value() or a truth test.
  template <class T>
  T run(Awaitable<T> body) {
    auto result = block_on(runtime_->executor(), std::move(body));
    EXPECT_TRUE(result && *result) << "the task did not end well";
    return std::move(**result);
  }

  std::unique_ptr<Runtime> runtime_;
};

TEST_F(ChannelTest, BoundedSendWaitsForRoomAndCloseDrainsFirst) {
  auto channel = Channel<int>::bounded(2);
  EXPECT_TRUE(channel->try_send(1));
  EXPECT_TRUE(channel->try_send(2));
  EXPECT_FALSE(channel->try_send(3));  // full

  std::atomic<bool> sent{false};
  auto sender =
      spawn(runtime_->executor(),
            [](std::shared_ptr<Channel<int>> channel, std::atomic<bool>& sent) -> Awaitable<bool> {
              const bool ok = co_await channel->send(3);
              sent = true;
              co_return ok;
            }(channel, sent));
  // Gives the sender time to run into the full channel; without room its send must not have
  // finished.
  std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(sent);
  // Taking 1 frees the place the sender waits for, so the channel then holds 2 and 3. The join
  // below makes sure that 3 is in before the close.
  EXPECT_EQ(channel->try_receive(), 1);
  EXPECT_TRUE(run(sender.join()).value());
  channel->close();
  EXPECT_FALSE(channel->try_send(4));

  const auto drained =
      run([](std::shared_ptr<Channel<int>> channel) -> Awaitable<std::vector<int>> {
        std::vector<int> values;
        while (auto value = co_await channel->receive()) values.push_back(*value);
        co_return values;
      }(channel));
  EXPECT_EQ(drained, (std::vector<int>{2, 3}));
}

TEST_F(ChannelTest, UnboundedChannelCarriesEveryValueAcrossThreads) {
  auto channel = Channel<std::string>::unbounded();
  auto receiver = spawn(runtime_->executor(),
                        [](std::shared_ptr<Channel<std::string>> channel) -> Awaitable<size_t> {
                          size_t count = 0;
                          while (co_await channel->receive()) ++count;
                          co_return count;
                        }(channel));
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t) {
    producers.emplace_back([&] {
      // A failed ASSERT in a lambda returns from that lambda only, so it would end this producer
      // and not the test.
      for (int i = 0; i < 1000; ++i) ASSERT_TRUE(channel->try_send(std::to_string(i)));
    });
  }
  // The producers must be done before the close, because a closed channel refuses values. The
  // close is also what ends the receiver's loop, after 4 times 1000 values.
  for (auto& producer : producers) producer.join();
  channel->close();
  EXPECT_EQ(run(receiver.join()).value(), 4000u);
}

TEST_F(ChannelTest, AsyncMutexServesWaitersInOrderAndSkipsCancelledOnes) {
  AsyncMutex mutex;
  FakeSteadyClock clock;
  auto order = Channel<int>::unbounded();
  auto first = run(
      [](AsyncMutex& mutex) -> Awaitable<AsyncLock> { co_return co_await mutex.lock(); }(mutex));
  ASSERT_TRUE(first.owns_lock());

  std::vector<JoinHandle<void>> waiters;
  // The loop waits until each task is queued before it spawns the next. With two workers, tasks
  // spawned together could reach the mutex in any order.
  for (int i = 0; i < 3; ++i) {
    waiters.push_back(spawn(runtime_->executor(),
                            [](AsyncMutex& mutex, std::shared_ptr<Channel<int>> order,
                               FakeSteadyClock& clock, int id) -> Awaitable<void> {
                              auto lock = co_await mutex.lock();
                              order->try_send(id);
                              co_await clock.sleep_for(1s);  // hold it across a wait
                            }(mutex, order, clock, i)));
    while (mutex.waiters() < static_cast<size_t>(i + 1)) std::this_thread::yield();
  }
  // Number 1 is aborted while it is still queued, between two live waiters, so the lock has to
  // pass over it from 0 to 2.
  waiters[1].abort();
  EXPECT_FALSE(run(waiters[1].join()));
  first.unlock();
  while (clock.sleepers() == 0) std::this_thread::yield();
  // Wakes the holder, whose lock is released as its coroutine ends. Two such steps serve both
  // remaining waiters.
  clock.advance(1s);
  while (clock.sleepers() == 0) std::this_thread::yield();
  clock.advance(1s);
  EXPECT_TRUE(run(waiters[0].join()));
  EXPECT_TRUE(run(waiters[2].join()));
  order->close();
  std::vector<int> seen;
  while (auto id = order->try_receive()) seen.push_back(*id);
  EXPECT_EQ(seen, (std::vector<int>{0, 2}));
}

TEST(FakeClockTest, AutoAdvanceMovesTimeToEachDeadlineAndRecordsTheWaits) {
  auto runtime = std::move(*Runtime::start({.name = "orvix-test"}));
  FakeSteadyClock clock;
  clock.set_auto_advance(true);
  const auto start = clock.now();
  const auto result = block_on(runtime->executor(), [](FakeSteadyClock& clock) -> Awaitable<void> {
    co_await clock.sleep_for(500ms);
    co_await clock.sleep_for(1000ms);
    co_await clock.sleep_until(clock.now() - 1s);  // passed: at once
  }(clock));
  ASSERT_TRUE(result && *result);
  EXPECT_EQ(clock.now() - start, 1500ms);
  // The deadline already passed is recorded as a wait of 0 ms and doesn't turn the clock back, so
  // the total stays 500 + 1000 = 1500 ms.
  EXPECT_EQ(clock.sleeps(), (std::vector<SteadyClock::duration>{500ms, 1000ms, 0ms}));
}

}  // namespace
}  // namespace orvix_core::runtime
