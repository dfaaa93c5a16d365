#include "brenthal/src/runtime/task_batch.h"

#include <mutex>
#include <utility>
#include <vector>

#include "api/task_queue/task_queue_base.h"

namespace brenthal {
namespace {

// A batching queue's inner queue, shared with the batches that hold tasks for it.
struct InnerQueue {
  std::mutex mutex;
  webrtc::TaskQueueBase* queue = nullptr;  // guarded by mutex; null once deleted
  // Held while one of the queue's tasks runs, on the inner queue's thread or on the thread of a
  // batch that ends: the queue's tasks never run side by side.
  std::mutex running;
};

class BatchingTaskQueue;

struct HeldTask {
  std::shared_ptr<InnerQueue> inner;
  BatchingTaskQueue* batching;
  absl::AnyInvocable<void() &&> task;
};

// The tasks held by this thread's outermost open batch (null when none is open).
thread_local std::vector<HeldTask>* held_tasks = nullptr;

class BatchingTaskQueue final : public webrtc::TaskQueueBase {
 public:
  explicit BatchingTaskQueue(std::unique_ptr<webrtc::TaskQueueBase, webrtc::TaskQueueDeleter> inner)
      : inner_(std::make_shared<InnerQueue>()) {
    inner_->queue = inner.release();
  }

  void Delete() override {
    webrtc::TaskQueueBase* inner = nullptr;
    {
      std::lock_guard lock(inner_->mutex);
      std::swap(inner, inner_->queue);
    }
    // Returns once no task runs; the inner queue's tasks may still post here meanwhile.
    if (inner) inner->Delete();
    // And a batch that is running this queue's tasks ends them first.
    { const std::lock_guard running(inner_->running); }
    delete this;
  }

  void PostTask(absl::AnyInvocable<void() &&> task) override {
    if (held_tasks) {
      held_tasks->push_back({inner_, this, std::move(task)});
      return;
    }
    std::lock_guard lock(inner_->mutex);
    if (inner_->queue) inner_->queue->PostTask(as_current(std::move(task)));
  }

  void PostDelayedTask(absl::AnyInvocable<void() &&> task, webrtc::TimeDelta delay) override {
    std::lock_guard lock(inner_->mutex);
    if (inner_->queue) inner_->queue->PostDelayedTask(as_current(std::move(task)), delay);
  }

  void PostDelayedHighPrecisionTask(absl::AnyInvocable<void() &&> task,
                                    webrtc::TimeDelta delay) override {
    std::lock_guard lock(inner_->mutex);
    if (inner_->queue)
      inner_->queue->PostDelayedHighPrecisionTask(as_current(std::move(task)), delay);
  }

  // A task a batch held for `inner`, run on the batch's thread; dropped when the queue is gone.
  static void run_held(InnerQueue& inner, BatchingTaskQueue* batching,
                       absl::AnyInvocable<void() &&> task) {
    const std::lock_guard running(inner.running);
    {
      const std::lock_guard lock(inner.mutex);
      if (!inner.queue) return;
    }
    CurrentTaskQueueSetter current(batching);
    std::move(task)();
  }

 private:
  // libwebrtc checks that its tasks run on the queue it posted them to: this one.
  absl::AnyInvocable<void() &&> as_current(absl::AnyInvocable<void() &&> task) {
    return [this, task = std::move(task)]() mutable {
      const std::lock_guard running(inner_->running);
      CurrentTaskQueueSetter current(this);
      std::move(task)();
    };
  }

  const std::shared_ptr<InnerQueue> inner_;
};

class BatchingTaskQueueFactory final : public webrtc::TaskQueueFactory {
 public:
  explicit BatchingTaskQueueFactory(std::unique_ptr<webrtc::TaskQueueFactory> inner)
      : inner_(std::move(inner)) {}

  std::unique_ptr<webrtc::TaskQueueBase, webrtc::TaskQueueDeleter> CreateTaskQueue(
      absl::string_view name, Priority priority) const override {
    return std::unique_ptr<webrtc::TaskQueueBase, webrtc::TaskQueueDeleter>(
        new BatchingTaskQueue(inner_->CreateTaskQueue(name, priority)));
  }

 private:
  const std::unique_ptr<webrtc::TaskQueueFactory> inner_;
};

}  // namespace

TaskBatch::TaskBatch() : outermost_(held_tasks == nullptr) {
  if (outermost_) held_tasks = new std::vector<HeldTask>();
}

TaskBatch::~TaskBatch() {
  if (!outermost_) return;
  std::unique_ptr<std::vector<HeldTask>> held(std::exchange(held_tasks, nullptr));
  // In the order they were posted, each with its queue current and its queue's other tasks
  // kept out meanwhile. What they post goes straight on: the batch is closed.
  for (HeldTask& task : *held)
    BatchingTaskQueue::run_held(*task.inner, task.batching, std::move(task.task));
}

bool TaskBatch::open_here() { return held_tasks != nullptr; }

std::unique_ptr<webrtc::TaskQueueFactory> make_batching_task_queue_factory(
    std::unique_ptr<webrtc::TaskQueueFactory> inner) {
  return std::make_unique<BatchingTaskQueueFactory>(std::move(inner));
}

}  // namespace brenthal
