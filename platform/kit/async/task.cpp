#include "platform/kit/async/task.h"

#include <algorithm>

#include "platform/kit/async/main_thread.h"

namespace kit {
namespace detail {
namespace {

thread_local const std::shared_ptr<TaskState>* t_running = nullptr;

}  // namespace

void TaskState::destroy_frames() {
  if (auto h = std::exchange(top, {})) h.destroy();
}

void resume_task(const std::shared_ptr<TaskState>& state, std::coroutine_handle<> h) {
  if (!state->top || state->cancel_requested) return;
  const auto* previous = std::exchange(t_running, &state);
  state->running = true;
  h.resume();
  state->running = false;
  t_running = previous;
  if (state->cancel_requested || (state->done && state->detached)) state->destroy_frames();
}

std::shared_ptr<TaskState> running_task() {
  if (!t_running) fatal("a task awaited outside a spawned task");
  return *t_running;
}

void task_exception() { fatal("an exception escaped a task"); }

}  // namespace detail

void TaskOwner::add(std::shared_ptr<detail::TaskState> state) {
  // Tasks whose frames are gone (finished and detached, or cancelled) leave the list now and
  // then, so that it stays about as long as the number of live tasks.
  if (tasks_.size() >= prune_at_) {
    std::erase_if(tasks_, [](const auto& task) { return !task->top; });
    prune_at_ = std::max<std::size_t>(64, 2 * tasks_.size());
  }
  tasks_.push_back(std::move(state));
}

void TaskOwner::destroy_all() {
  while (!tasks_.empty()) {
    auto tasks = std::exchange(tasks_, {});
    for (auto& task : tasks) {
      // A task cannot be resumed again once its owner is gone: even a running one (which is
      // destroying its owner) goes as soon as it suspends.
      if (task->running) {
        task->cancel_requested = true;
      } else {
        task->destroy_frames();
      }
    }
  }
}

SleepAwaiter sleep(Executor::Duration delay) {
  Executor* executor = current_executor();
  if (!executor) fatal("sleep() with no executor on this thread");
  return SleepAwaiter(*executor, delay);
}

}  // namespace kit
