// Coroutine tasks on the main-thread executor.
//
// Usage:
//   kit::Task<int> fetch() { co_await kit::sleep(600ms); co_return 7; }
//   kit::TaskHandle<int> handle = kit::spawn(executor, fetch());   // dropping it cancels
//   kit::spawn(executor, fetch()).detach();                         // runs to its end
//
// A Task is lazy: it starts when spawned or awaited. A spawned task runs only on the main thread,
// resumed by its executor. Dropping (or cancel()ing) the handle destroys the coroutine frames at
// once, running the destructors of their locals; when the task itself is running at that moment
// (it dropped its own handle), the frames are destroyed as soon as it suspends. A task spawned
// with an owner (a TaskOwner; the App is one) ends with it: destroy_all() destroys the frames of
// every task of the owner still there, detached or not. An exception escaping a task is fatal:
// tasks report failures as values.
#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/kit/async/executor.h"

namespace kit {

template <class T>
class Task;
template <class T>
class TaskHandle;

namespace detail {

// The life of one spawned task, shared by its handle and everything that resumes it.
struct TaskState {
  std::coroutine_handle<> top;
  bool running = false;
  bool cancel_requested = false;
  bool done = false;
  bool detached = false;

  void destroy_frames();
};

// Resumes `h` as part of `state`'s task, unless the task has been destroyed.
void resume_task(const std::shared_ptr<TaskState>& state, std::coroutine_handle<> h);

// The task being resumed on this thread; fatal when there is none.
[[nodiscard]] std::shared_ptr<TaskState> running_task();

[[noreturn]] void task_exception();

struct PromiseBase {
  std::coroutine_handle<> continuation;
  TaskState* state = nullptr;  // set on the top frame of a spawned task

  std::suspend_always initial_suspend() noexcept { return {}; }
  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      auto& promise = h.promise();
      if (promise.continuation) return promise.continuation;
      if (promise.state) promise.state->done = true;
      return std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() { task_exception(); }
};

template <class T>
struct Promise : PromiseBase {
  std::optional<T> value;
  Task<T> get_return_object();
  template <class U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
  T take() { return std::move(*value); }
};

template <>
struct Promise<void> : PromiseBase {
  Task<void> get_return_object();
  void return_void() {}
  void take() {}
};

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::Promise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  explicit Task(Handle h) : h_(h) {}
  Task(Task&& other) noexcept : h_(std::exchange(other.h_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      if (h_) h_.destroy();
      h_ = std::exchange(other.h_, {});
    }
    return *this;
  }
  ~Task() {
    if (h_) h_.destroy();
  }

  // Awaiting a task runs it inside the awaiting one and yields its result.
  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
    h_.promise().continuation = awaiting;
    return h_;
  }
  T await_resume() { return h_.promise().take(); }

  Handle release() { return std::exchange(h_, {}); }

 private:
  Handle h_;
};

namespace detail {
template <class T>
Task<T> Promise<T>::get_return_object() {
  return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() {
  return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
}  // namespace detail

// A spawned task. Dropping it cancels the task unless detach() was called.
template <class T = void>
class [[nodiscard]] TaskHandle {
 public:
  TaskHandle() = default;
  TaskHandle(std::shared_ptr<detail::TaskState> state, typename Task<T>::Handle h)
      : state_(std::move(state)), h_(h) {}
  TaskHandle(TaskHandle&& other) noexcept
      : state_(std::move(other.state_)), h_(std::exchange(other.h_, {})) {}
  TaskHandle& operator=(TaskHandle&& other) noexcept {
    if (this != &other) {
      cancel();
      state_ = std::move(other.state_);
      h_ = std::exchange(other.h_, {});
    }
    return *this;
  }
  ~TaskHandle() { cancel(); }

  [[nodiscard]] bool done() const { return state_ && state_->done && state_->top; }
  [[nodiscard]] bool valid() const { return static_cast<bool>(state_); }

  // The result of a finished task; call once, only when done().
  T take_result() { return h_.promise().take(); }

  void cancel() {
    if (!state_) return;
    auto state = std::move(state_);
    h_ = {};
    if (state->running) {
      state->cancel_requested = true;
    } else {
      state->destroy_frames();
    }
  }

  // Lets the task run to its end; its frames are freed when it finishes.
  void detach() {
    if (!state_) return;
    auto state = std::move(state_);
    h_ = {};
    if (state->done && !state->running) {
      state->destroy_frames();
    } else {
      state->detached = true;
    }
  }

 private:
  std::shared_ptr<detail::TaskState> state_;
  typename Task<T>::Handle h_;
};

// The tasks spawned for one owner. A task waiting on a timer, a channel or background work when
// its owner goes would otherwise stay suspended for ever, its frame and locals never freed.
// Main thread only.
class TaskOwner {
 public:
  TaskOwner() = default;
  TaskOwner(const TaskOwner&) = delete;
  TaskOwner& operator=(const TaskOwner&) = delete;
  ~TaskOwner() { destroy_all(); }

  void add(std::shared_ptr<detail::TaskState> state);
  // Destroys the frames of every task still there, running their locals' destructors; also the
  // tasks those destructors spawn.
  void destroy_all();

 private:
  std::vector<std::shared_ptr<detail::TaskState>> tasks_;
  std::size_t prune_at_ = 64;
};

// Starts `task` on `executor` after the current event; with an owner, the task ends with it.
template <class T>
TaskHandle<T> spawn(Executor& executor, Task<T> task, TaskOwner* owner = nullptr) {
  auto h = task.release();
  auto state = std::make_shared<detail::TaskState>();
  state->top = h;
  h.promise().state = state.get();
  if (owner) owner->add(state);
  executor.post([state] { detail::resume_task(state, state->top); });
  return TaskHandle<T>(std::move(state), h);
}

// Suspends the running task for `delay` on the executor's clock.
class SleepAwaiter {
 public:
  SleepAwaiter(Executor& executor, Executor::Duration delay) : executor_(executor), delay_(delay) {}
  SleepAwaiter(const SleepAwaiter&) = delete;
  ~SleepAwaiter() {
    if (timer_) executor_.cancel_timer(timer_);
  }
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    timer_ = executor_.post_after(delay_, [state = detail::running_task(), h, this] {
      timer_ = 0;
      detail::resume_task(state, h);
    });
  }
  void await_resume() noexcept {}

 private:
  Executor& executor_;
  Executor::Duration delay_;
  Executor::TimerId timer_ = 0;
};

[[nodiscard]] inline SleepAwaiter sleep(Executor& executor, Executor::Duration delay) {
  return SleepAwaiter(executor, delay);
}
// Sleeps on the executor of this thread's App.
[[nodiscard]] SleepAwaiter sleep(Executor::Duration delay);

// Waits, pumping the executor, until `handle` is done or `limit` has passed. Main thread, never
// inside a task. Gives the result, or nothing on time-out (the task keeps its handle).
template <class T>
std::optional<T> block_on(Executor& executor, TaskHandle<T>& handle, Executor::Duration limit) {
  if (!executor.run_until([&] { return handle.done(); }, limit)) return std::nullopt;
  return handle.take_result();
}
inline bool block_on(Executor& executor, TaskHandle<void>& handle, Executor::Duration limit) {
  return executor.run_until([&] { return handle.done(); }, limit);
}

}  // namespace kit
