// Tasks: coroutines spawned on an executor, with a join handle that any other task can await and
// an abort handle that stops the task at its next waiting point.
//
//   auto handle = spawn(runtime.executor(), fetch_rooms());
//   TaskResult<Rooms> rooms = co_await handle.join();   // a value, or Cancelled / Failed
//
// Every task runs on a strand of its own, so its pieces never run at the same time. An exception
// never escapes a task: it becomes the task's `TaskError` (kind Failed, text from what()).
// Aborting is thread-safe; a task aborted before it started never runs its body; aborting a
// finished task has no effect. Dropping a JoinHandle detaches the task.
#pragma once

#include <atomic>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/runtime/asio.h"
#include "core/runtime/event.h"

namespace orvix_core::runtime {

enum class TaskEnd { Cancelled, Failed };

struct TaskError {
  TaskEnd kind = TaskEnd::Failed;
  std::string text;

  static TaskError cancelled() { return {TaskEnd::Cancelled, "task was cancelled"}; }
};

template <class T>
using TaskResult = std::expected<T, TaskError>;

namespace detail {

class TaskStateBase {
 public:
  virtual ~TaskStateBase() = default;

  // Thread-safe. The task ends at its next waiting point; a task that has not started never
  // runs its body.
  void abort() {
    aborted_.store(true, std::memory_order_release);
    abort_requested_.set();
  }
  [[nodiscard]] bool aborted() const { return aborted_.load(std::memory_order_acquire); }
  [[nodiscard]] bool finished() const { return done_.is_set(); }
  Event& done() { return done_; }
  Event& abort_requested() { return abort_requested_; }

 private:
  std::atomic<bool> aborted_{false};
  Event abort_requested_;
  Event done_;
};

template <class T>
class TaskState final : public TaskStateBase {
 public:
  void finish(TaskResult<T> result) {
    {
      std::lock_guard lock(mutex_);
      if (result_) return;
      result_ = std::move(result);
    }
    done().set();
  }
  TaskResult<T> take() {
    std::lock_guard lock(mutex_);
    if (!result_) return std::unexpected(TaskError{TaskEnd::Failed, "task result already taken"});
    auto result = std::move(*result_);
    result_ =
        TaskResult<T>(std::unexpected(TaskError{TaskEnd::Failed, "task result already taken"}));
    return result;
  }

 private:
  std::mutex mutex_;
  std::optional<TaskResult<T>> result_;  // guarded by mutex_
};

TaskError error_from_exception(std::exception_ptr error, bool aborted);

template <class T>
Awaitable<TaskResult<T>> guarded_body(Awaitable<T> body, std::shared_ptr<TaskStateBase> state) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(body);
      co_return TaskResult<T>{};
    } else {
      co_return TaskResult<T>(co_await std::move(body));
    }
  } catch (...) {
    co_return std::unexpected(error_from_exception(std::current_exception(), state->aborted()));
  }
}

// Ends the task of `state` once: with its result, or as cancelled when the task's frame goes
// without having ended, also when it never started (its runtime was shut down first). `on_end`
// runs before joiners see the result. Held as a parameter of the task's coroutine, so it lives
// in the frame from the moment the task is made.
template <class T>
class TaskEnding {
 public:
  TaskEnding(std::shared_ptr<TaskState<T>> state, std::function<void()> on_end)
      : state_(std::move(state)), on_end_(std::move(on_end)) {}
  TaskEnding(TaskEnding&& other) noexcept
      : state_(std::move(other.state_)), on_end_(std::exchange(other.on_end_, nullptr)) {}
  TaskEnding(const TaskEnding&) = delete;
  TaskEnding& operator=(const TaskEnding&) = delete;
  ~TaskEnding() {
    if (state_) end(std::unexpected(TaskError::cancelled()));
  }

  TaskState<T>& state() const { return *state_; }
  const std::shared_ptr<TaskState<T>>& shared_state() const { return state_; }
  void end(TaskResult<T> result) {
    if (on_end_) std::exchange(on_end_, nullptr)();
    state_->finish(std::move(result));
  }

 private:
  std::shared_ptr<TaskState<T>> state_;
  std::function<void()> on_end_;
};

// Runs `body` as the task of `ending`'s state. (Parameters go in reverse order: an unstarted
// body is dropped before the task is reported ended.)
template <class T>
Awaitable<void> run_task(TaskEnding<T> ending, Awaitable<T> body) {
  auto& state = ending.state();
  if (state.aborted()) {
    ending.end(std::unexpected(TaskError::cancelled()));
    co_return;
  }
  // The body runs until it ends or an abort is asked for; then it is cancelled at the point
  // where it waits, and the abort wins. (The first to succeed wins, so the body never throws.)
  using namespace asio::experimental::awaitable_operators;
  auto outcome = co_await (guarded_body<T>(std::move(body), ending.shared_state()) ||
                           state.abort_requested().wait());
  if (outcome.index() == 1) {
    ending.end(std::unexpected(TaskError::cancelled()));
  } else {
    ending.end(std::move(std::get<0>(outcome)));
  }
}

template <class T>
std::shared_ptr<TaskState<T>> make_task_state() {
  return std::make_shared<TaskState<T>>();
}

template <class T>
std::shared_ptr<TaskState<T>> make_cancelled_task_state() {
  auto state = std::make_shared<TaskState<T>>();
  state->finish(std::unexpected(TaskError::cancelled()));
  return state;
}

// Starts the task of `state` on a strand of its own on `executor`.
template <class T>
void launch_task(const asio::any_io_executor& executor, std::shared_ptr<TaskState<T>> state,
                 Awaitable<T> body, std::function<void()> on_end) {
  asio::co_spawn(asio::make_strand(executor),
                 run_task<T>(TaskEnding<T>(std::move(state), std::move(on_end)), std::move(body)),
                 [](std::exception_ptr) {});
}

}  // namespace detail

// Stops a task; copyable, thread-safe.
class AbortHandle {
 public:
  AbortHandle() = default;
  explicit AbortHandle(std::shared_ptr<detail::TaskStateBase> state) : state_(std::move(state)) {}

  void abort() const {
    if (state_) state_->abort();
  }
  [[nodiscard]] bool is_finished() const { return !state_ || state_->finished(); }

 private:
  std::shared_ptr<detail::TaskStateBase> state_;
};

template <class T>
class JoinHandle {
 public:
  explicit JoinHandle(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}

  [[nodiscard]] AbortHandle abort_handle() const { return AbortHandle(state_); }
  void abort() const { state_->abort(); }
  [[nodiscard]] bool is_finished() const { return state_->finished(); }

  // The task's result; await it once. Cancelling the awaiting task does not stop this task.
  Awaitable<TaskResult<T>> join() {
    auto state = state_;
    co_await state->done().wait();
    co_return state->take();
  }

 private:
  std::shared_ptr<detail::TaskState<T>> state_;
};

// Holds a task's abort handle and aborts the task when dropped, unless released first: the
// waiting side of a request that must not outlive its caller keeps one while it waits.
class AbortOnDrop {
 public:
  explicit AbortOnDrop(AbortHandle handle) : handle_(std::move(handle)) {}
  ~AbortOnDrop() {
    if (handle_) handle_->abort();
  }
  AbortOnDrop(const AbortOnDrop&) = delete;
  AbortOnDrop& operator=(const AbortOnDrop&) = delete;
  void release() { handle_.reset(); }

 private:
  std::optional<AbortHandle> handle_;
};

// Spawns `body` as a task on `executor` outside any task set.
template <class T>
JoinHandle<T> spawn(const asio::any_io_executor& executor, Awaitable<T> body) {
  auto state = detail::make_task_state<T>();
  detail::launch_task<T>(executor, state, std::move(body), nullptr);
  return JoinHandle<T>(state);
}

}  // namespace orvix_core::runtime
