// TaskSet: the registry of the tasks of one engine scope. A task spawned into a set is entered in
// it and removes its own entry when it ends. At teardown the owner closes the set, which aborts
// every task in it, and waits until it is empty.
//
//   TaskSet tasks(engine_runtime.executor());
//   tasks.spawn(call_session(...));
//   ...
//   tasks.close();
//   co_await tasks.wait_until_empty();
//
// Copies refer to the same set. Every method is thread-safe; the set's lock is held only for one
// update of its task map and never while a task runs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "core/runtime/asio.h"
#include "core/runtime/clock.h"
#include "core/runtime/event.h"
#include "core/runtime/task.h"

namespace orvix_core::runtime {

class TaskSetCore {
 public:
  explicit TaskSetCore(asio::any_io_executor executor) : executor_(std::move(executor)) {}

  const asio::any_io_executor& executor() const { return executor_; }

  std::mutex& mutex() { return mutex_; }
  // Everything below is guarded by mutex().
  uint64_t& next_number() { return next_; }
  std::map<uint64_t, std::shared_ptr<detail::TaskStateBase>>& tasks() { return tasks_; }
  bool& closed() { return closed_; }

  Notify& changed() { return changed_; }
  void remove(uint64_t number);

 private:
  const asio::any_io_executor executor_;
  std::mutex mutex_;
  uint64_t next_ = 0;
  std::map<uint64_t, std::shared_ptr<detail::TaskStateBase>> tasks_;
  bool closed_ = false;
  Notify changed_;
};

class TaskSet {
 public:
  // A new open set whose tasks run on `executor`.
  explicit TaskSet(asio::any_io_executor executor)
      : core_(std::make_shared<TaskSetCore>(std::move(executor))) {}
  explicit TaskSet(std::shared_ptr<TaskSetCore> core) : core_(std::move(core)) {}

  // Starts `body` as a task of the set. On a closed set `body` is dropped unstarted and the
  // handle reports cancellation.
  template <class T>
  JoinHandle<T> spawn(Awaitable<T> body) const {
    std::unique_lock lock(core_->mutex());
    if (core_->closed()) {
      lock.unlock();
      return JoinHandle<T>(detail::make_cancelled_task_state<T>());
    }
    const uint64_t number = ++core_->next_number();
    auto state = detail::make_task_state<T>();
    core_->tasks().emplace(number, state);
    lock.unlock();
    std::weak_ptr<TaskSetCore> weak = core_;
    detail::launch_task<T>(core_->executor(), state, std::move(body), [weak, number] {
      if (auto core = weak.lock()) core->remove(number);
    });
    return JoinHandle<T>(state);
  }

  // Marks the set closed and aborts every task in it. Entries go when their tasks end.
  void close() const;
  // Completes when the set holds no task. No deadline of its own.
  Awaitable<void> wait_until_empty() const;
  // The same, giving up at `deadline` of `clock`; true when the set became empty.
  Awaitable<bool> wait_until_empty_until(SteadyClock& clock,
                                         SteadyClock::time_point deadline) const;

  [[nodiscard]] size_t size() const;
  [[nodiscard]] bool is_closed() const;
  // Number of the last task entered (0 before the first).
  [[nodiscard]] uint64_t last_number() const;
  const asio::any_io_executor& executor() const { return core_->executor(); }

  friend bool operator==(const TaskSet& a, const TaskSet& b) { return a.core_ == b.core_; }

 private:
  std::shared_ptr<TaskSetCore> core_;
};

}  // namespace orvix_core::runtime
