/*
 * Steps a task's coroutine: resume_task() publishes the state through t_running while the handle
 * runs, running_task() reads it from there, and sleep() builds an awaiter on the thread's current
 * executor.
 */
#include "platform/kit/task.h"

#include "platform/kit/main_thread.h"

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
  // The frames are destroyed here, after h.resume() has returned, because destroying a coroutine
  // that is not suspended is undefined behaviour.
  if (state->cancel_requested || (state->done && state->detached)) state->destroy_frames();
}

std::shared_ptr<TaskState> running_task() {
  if (!t_running) fatal("a task awaited outside a spawned task");
  return *t_running;
}

void task_exception() { fatal("an exception escaped a task"); }

}  // namespace detail

SleepAwaiter sleep(Executor::Duration delay) {
  Executor* executor = current_executor();
  if (!executor) fatal("sleep() with no executor on this thread");
  return SleepAwaiter(*executor, delay);
}

}  // namespace kit
