// The engine's own threads: the teardown's stop-and-join waits for each of them to have ended,
// what each held included; nothing starts after it; and a group whose last reference goes on
// one of its own threads lets that thread end.
#include "core/runtime/thread_group.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace orvix_core::runtime {
namespace {

using namespace std::chrono_literals;

TEST(ThreadGroup, StopAndJoinReturnsOnlyOnceEveryThreadAndWhatItHeldHaveGone) {
  ThreadGroup group;
  // What a thread holds, as a capture thread holds its track's source: its end is the body's.
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watched = held;
  std::atomic<int> ended{0};
  for (int i = 0; i < 3; ++i) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(group.start(stop, [stop, held, &ended] {
      while (!stop->load()) std::this_thread::sleep_for(1ms);
      std::this_thread::sleep_for(20ms);  // a last frame after the stop
      ++ended;
    }));
  }
  held.reset();
  EXPECT_EQ(group.running(), 3u);
  group.stop_and_join();
  EXPECT_EQ(ended.load(), 3);
  EXPECT_EQ(group.running(), 0u);
  EXPECT_TRUE(watched.expired());

  bool ran = false;
  EXPECT_FALSE(group.start(std::make_shared<std::atomic<bool>>(false), [&ran] { ran = true; }));
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(ran);
}

// A thread counts as running until its body has returned, whether or not anyone joined it.
TEST(ThreadGroup, CountsTheThreadsWhoseBodyHasNotReturned) {
  ThreadGroup group;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(group.start(stop, [stop] {
    while (!stop->load()) std::this_thread::sleep_for(1ms);
  }));
  ASSERT_TRUE(group.start(std::make_shared<std::atomic<bool>>(false), [] {}));
  for (int i = 0; i < 2000 && group.running() != 1; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(group.running(), 1u) << "the short one has ended";
  group.stop_all();
  for (int i = 0; i < 2000 && group.running() != 0; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(group.running(), 0u) << "stopped, not yet joined";
  group.stop_and_join();
}

TEST(ThreadGroup, TheLastReferenceMayGoOnOneOfItsOwnThreads) {
  auto group = std::make_shared<ThreadGroup>();
  std::atomic<bool> done{false};
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::weak_ptr<ThreadGroup> watched = group;
  ASSERT_TRUE(group->start(stop, [kept = group, &done]() mutable {
    std::this_thread::sleep_for(20ms);
    kept.reset();  // the group goes here, on its own thread
    done = true;
  }));
  group.reset();
  const auto limit = std::chrono::steady_clock::now() + 5s;
  while (!done && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(done);
  EXPECT_TRUE(watched.expired());
}

}  // namespace
}  // namespace orvix_core::runtime
