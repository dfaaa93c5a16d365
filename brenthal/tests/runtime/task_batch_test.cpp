// Task batches: what one thread posts to libwebrtc's task queues during a batch runs on that
// thread when the batch ends, as a task of its queue.

#include "brenthal/src/runtime/task_batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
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

TEST(TaskBatch, HoldsThisThreadsPostsUntilTheOutermostBatchEndsThenRunsThemHereInOrder) {
  const auto factory = make_batching_task_queue_factory(webrtc::CreateDefaultTaskQueueFactory());
  Queue a = factory->CreateTaskQueue("a", webrtc::TaskQueueFactory::Priority::NORMAL);
  Queue b = factory->CreateTaskQueue("b", webrtc::TaskQueueFactory::Priority::NORMAL);
  Log log;
  const std::thread::id here = std::this_thread::get_id();
  auto post = [&](Queue& queue, std::string name) {
    queue->PostTask([&log, &queue, name, here] {
      log.add(name + (queue->IsCurrent() ? "" : " (not on its queue)") +
              (std::this_thread::get_id() == here ? "" : " (not on the batch's thread)"));
    });
  };
  {
    const TaskBatch batch;
    EXPECT_TRUE(TaskBatch::open_here());
    post(a, "a1");
    post(b, "b1");
    {
      const TaskBatch inner;  // ends without running them: the outer batch does
      post(a, "a2");
    }
    post(a, "a3");
    // Held: a task posted from elsewhere, and a delayed one from here, run first, on a's thread.
    run_from_elsewhere(*a, [&] { log.add("a from elsewhere"); });
    rtc::Event delayed_ran;
    a->PostDelayedTask([&] { log.add("a delayed"), delayed_ran.Set(); },
                       webrtc::TimeDelta::Millis(1));
    ASSERT_TRUE(delayed_ran.Wait(webrtc::TimeDelta::Seconds(5)));
    EXPECT_EQ(log.taken(), (std::vector<std::string>{"a from elsewhere", "a delayed"}));
  }
  EXPECT_FALSE(TaskBatch::open_here());
  EXPECT_EQ(log.taken(), (std::vector<std::string>{"a1", "b1", "a2", "a3"}));
  // What they post once the batch has ended goes to the queue's own thread.
  rtc::Event ran_there;
  {
    const TaskBatch batch;
    a->PostTask([&] {
      a->PostTask([&] {
        if (std::this_thread::get_id() != here && a->IsCurrent()) ran_there.Set();
      });
    });
  }
  EXPECT_TRUE(ran_there.Wait(webrtc::TimeDelta::Seconds(5)));
}

// The queue's own thread is inside one of its tasks when a batch ends with tasks for it: the
// batch's run waits for that task, as a sequenced queue's tasks never overlap.
TEST(TaskBatch, TasksHeldForAQueueNeverRunBesideTheQueuesOwnTask) {
  const auto factory = make_batching_task_queue_factory(webrtc::CreateDefaultTaskQueueFactory());
  Queue queue = factory->CreateTaskQueue("q", webrtc::TaskQueueFactory::Priority::NORMAL);
  std::atomic<bool> own_task_running{false};
  rtc::Event own_task_started;
  std::thread elsewhere([&] {
    queue->PostTask([&] {
      own_task_running = true;
      own_task_started.Set();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      own_task_running = false;
    });
  });
  elsewhere.join();
  ASSERT_TRUE(own_task_started.Wait(webrtc::TimeDelta::Seconds(5)));
  bool overlapped = true;
  {
    const TaskBatch batch;
    queue->PostTask([&] { overlapped = own_task_running; });
  }
  EXPECT_FALSE(overlapped);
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
