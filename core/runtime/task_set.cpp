/*
 * Keeps the shared core's map of running tasks and lets callers wait for it to drain. Closing only
 * asks the tasks to stop; each ending task then calls remove(), whose notification makes the
 * waiters look at the map again.
 */
#include "core/runtime/task_set.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

namespace orvix_core::runtime {

void TaskSetCore::remove(uint64_t number) {
  {
    std::lock_guard lock(mutex_);
    tasks_.erase(number);
  }
  changed_.notify_waiters();
}

void TaskSet::close() const {
  std::lock_guard lock(core_->mutex());
  core_->closed() = true;
  for (const auto& [number, task] : core_->tasks()) task->abort();
  core_->changed().notify_waiters();
}

Awaitable<void> TaskSet::wait_until_empty() const {
  // The frame's own reference keeps the core alive through the wait.
  const auto core = core_;
  while (true) {
    // Taken before the map is read, so a removal between that check and the wait is not missed.
    const auto changed = core->changed().notified();
    bool empty = false;
    {
      std::lock_guard lock(core->mutex());
      empty = core->tasks().empty();
    }
    if (empty) co_return;
    co_await changed->wait();
  }
}

Awaitable<bool> TaskSet::wait_until_empty_until(SteadyClock& clock,
                                                SteadyClock::time_point deadline) const {
  using namespace asio::experimental::awaitable_operators;
  const auto result = co_await (wait_until_empty() || clock.sleep_until(deadline));
  co_return result.index() == 0;
}

size_t TaskSet::size() const {
  std::lock_guard lock(core_->mutex());
  return core_->tasks().size();
}

bool TaskSet::is_closed() const {
  std::lock_guard lock(core_->mutex());
  return core_->closed();
}

uint64_t TaskSet::last_number() const {
  std::lock_guard lock(core_->mutex());
  // spawn() raises the counter before using it, so after three spawns this is 3.
  return core_->next_number();
}

}  // namespace orvix_core::runtime
