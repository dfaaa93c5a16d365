// The teardown thread gets the stack it asks for, owns its work, and counts for its owner only.
#include "core/call/detached_thread.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

namespace orvix_core::call {
namespace {

using namespace std::chrono_literals;

TEST(CallDetachedThread, RunsItsWorkOnAStackOfTheSizeAsked) {
  DetachedThreads threads;
  std::promise<std::size_t> stack;
  auto seen = stack.get_future();
  auto owned = std::make_shared<int>(7);
  // The owner is moved into the work, so this weak pointer expires only when the thread has
  // destroyed its copy.
  std::weak_ptr<int> watch = owned;
  auto started = threads.start(kTeardownStack, [&stack, owned = std::move(owned)] {
    pthread_attr_t attributes;
    // The size stays 0 when the attributes cannot be read, and the comparison below then fails.
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      (void)pthread_attr_getstacksize(&attributes, &size);
      pthread_attr_destroy(&attributes);
    }
    stack.set_value(size);
  });
  ASSERT_TRUE(started) << started.error();
  ASSERT_EQ(seen.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(seen.get(), kTeardownStack);
  // The promise is set while the work is still running, so only this wait makes the expiry check
  // below sound.
  ASSERT_TRUE(threads.wait(10s));
  EXPECT_TRUE(watch.expired()) << "the thread releases its work before it counts as ended";
}

TEST(CallDetachedThread, EachOwnerWaitsForItsOwnThreadsOnly) {
  DetachedThreads busy;
  DetachedThreads idle;
  std::promise<void> release;
  // A shared future can be copied into both blocked threads, and one set_value releases them
  // together.
  auto released = release.get_future().share();
  ASSERT_TRUE(busy.start(kTeardownStack, [released] { released.wait(); }));
  ASSERT_TRUE(idle.start(kTeardownStack, [] {}));

  EXPECT_TRUE(idle.wait(10s)) << "another owner's running thread does not hold this one";
  // The thread is still blocked, so the wait runs out and gives false.
  EXPECT_FALSE(busy.wait(20ms));
  {
    // The owner may go first: the thread keeps the count it leaves.
    auto gone = std::make_unique<DetachedThreads>();
    ASSERT_TRUE(gone->start(kTeardownStack, [released] { released.wait(); }));
  }
  // The release comes after the second owner is destroyed, so its thread outlives it for certain.
  release.set_value();
  EXPECT_TRUE(busy.wait(10s));
}

}  // namespace
}  // namespace orvix_core::call
