// The teardown thread gets the stack it asks for and owns its work.
#include "core/call/detached_thread.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

namespace orvix_core::call {
namespace {

TEST(CallDetachedThread, RunsItsWorkOnAStackOfTheSizeAsked) {
  std::promise<std::size_t> stack;
  auto seen = stack.get_future();
  auto owned = std::make_shared<int>(7);
  std::weak_ptr<int> watch = owned;
  auto started = start_detached_thread(kTeardownStack, [&stack, owned = std::move(owned)] {
    pthread_attr_t attributes;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      (void)pthread_attr_getstacksize(&attributes, &size);
      pthread_attr_destroy(&attributes);
    }
    stack.set_value(size);
  });
  ASSERT_TRUE(started) << started.error();
  ASSERT_EQ(seen.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(seen.get(), kTeardownStack);
  for (int i = 0; i < 1000 && !watch.expired(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(watch.expired()) << "the thread releases its work when it ends";
}

}  // namespace
}  // namespace orvix_core::call
