// Task batches: what one thread posts to libwebrtc's task queues during a batch reaches each
// queue as one task when the batch ends.

#include "brenthal/src/task_batch.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/task_queue/default_task_queue_factory.h"
#include "api/task_queue/task_queue_base.h"
#include "rtc_base/event.h"

namespace brenthal {
namespace {

using Queue = std::unique_ptr<webrtc::TaskQueueBase, webrtc::TaskQueueDeleter>;

struct Log {
  std::mutex mutex;
  std::vector<std::string> lines;  // guarded by mutex

  void add(std::string line) {
    std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
  }
  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    return std::exchange(lines, {});
  }
};

// Runs `task` on `queue` from a thread of its own (outside any batch) and waits for it.
void run_from_elsewhere(webrtc::TaskQueueBase& queue, absl::AnyInvocable<void() &&> task) {
  rtc::Event done;
  std::thread([&] {
    queue.PostTask([&, task = std::move(task)]() mutable {
      std::move(task)();
      done.Set();
    });
  }).join();
  ASSERT_TRUE(done.Wait(webrtc::TimeDelta::Seconds(5)));
}

TEST(TaskBatch, HoldsThisThreadsPostsUntilTheOutermostBatchEndsThenRunsThemInOrder) {
  const auto factory = make_batching_task_queue_factory(webrtc::CreateDefaultTaskQueueFactory());
  Queue a = factory->CreateTaskQueue("a", webrtc::TaskQueueFactory::Priority::NORMAL);
  Queue b = factory->CreateTaskQueue("b", webrtc::TaskQueueFactory::Priority::NORMAL);
  Log log;
  auto post = [&](Queue& queue, std::string name) {
    queue->PostTask([&log, &queue, name] {
      log.add(name + (queue->IsCurrent() ? "" : " (not on its queue)"));
    });
  };
  rtc::Event all_ran;
  {
    const TaskBatch batch;
    EXPECT_TRUE(TaskBatch::open_here());
    post(a, "a1");
    post(b, "b1");
    {
      const TaskBatch inner;  // ends without posting: the outer batch does
      post(a, "a2");
    }
    post(a, "a3");
    // Held: a task posted from elsewhere, and a delayed one from here, run first.
    run_from_elsewhere(*a, [&] { log.add("a from elsewhere"); });
    rtc::Event delayed_ran;
    a->PostDelayedTask([&] { log.add("a delayed"), delayed_ran.Set(); },
                       webrtc::TimeDelta::Millis(1));
    ASSERT_TRUE(delayed_ran.Wait(webrtc::TimeDelta::Seconds(5)));
    b->PostTask([&] { all_ran.Set(); });
    EXPECT_EQ(log.taken(), (std::vector<std::string>{"a from elsewhere", "a delayed"}));
  }
  EXPECT_FALSE(TaskBatch::open_here());
  ASSERT_TRUE(all_ran.Wait(webrtc::TimeDelta::Seconds(5)));
  run_from_elsewhere(*a, [] {});  // a's batch task has run too
  std::vector<std::string> lines = log.taken();
  // Each queue in order; the two queues run side by side.
  std::vector<std::string> on_a, on_b;
  for (const auto& line : lines) (line[0] == 'a' ? on_a : on_b).push_back(line);
  EXPECT_EQ(on_a, (std::vector<std::string>{"a1", "a2", "a3"}));
  EXPECT_EQ(on_b, (std::vector<std::string>{"b1"}));
}

TEST(TaskBatch, AQueueDeletedDuringABatchDropsWhatTheBatchHeldForIt) {
  const auto factory = make_batching_task_queue_factory(webrtc::CreateDefaultTaskQueueFactory());
  Queue queue = factory->CreateTaskQueue("q", webrtc::TaskQueueFactory::Priority::NORMAL);
  auto sentinel = std::make_shared<int>(0);
  bool ran = false;
  {
    const TaskBatch batch;
    queue->PostTask([&ran, held = sentinel] { ran = true; });
    queue.reset();
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(sentinel.use_count(), 1);
}

}  // namespace
}  // namespace brenthal
