// The Qt executor: background work on its own named threads comes back to the main thread.

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <thread>

#include "platform/kit/async/background.h"
#include "platform/kit/async/qt_executor.h"
#include "platform/kit/tests/qt_app.h"

namespace {

using namespace std::chrono_literals;

// The task's two waits take different routes through the executor: one for a worker thread's
// result, one for a timer.
TEST(QtExecutorTest, BackgroundResultsReturnToTheMainThread) {
  kit_test::ensure_qt_app();
  kit::QtExecutor executor;
  const auto main_thread = std::this_thread::get_id();
  std::string worker_name;
  bool back_on_main = false;
  auto body = [&]() -> kit::Task<int> {
    const int n = co_await kit::background(executor, [&] {
      // Linux limits a thread name to 15 characters and a null, so 16 bytes hold the 14 of
      // "kit-background".
      char name[16] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      worker_name = name;
      return 6 * 7;
    });
    // Read right after the first resume, before the sleep could move the task to another thread.
    back_on_main = std::this_thread::get_id() == main_thread;
    co_await kit::sleep(executor, 5ms);
    co_return n;
  };
  auto handle = kit::spawn(executor, body());
  // The 5 s limit turns a lost wake-up into an empty optional rather than a hang.
  EXPECT_EQ(kit::block_on(executor, handle, 5s), std::optional<int>(42));
  EXPECT_TRUE(back_on_main);
  EXPECT_EQ(worker_name, "kit-background");
}

}  // namespace
