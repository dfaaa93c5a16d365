// Awaiting work that runs off the main thread (an engine runtime, the HTTP runtime, a thread of
// its own) from a kit task.
//
//   kit::Awaiting<Answer> asked = kit::await_on(executor, std::move(work));   // starts at once
//   Answer answer = co_await asked;                                           // on the main thread
//
// A work is any value with a `result_type` and a `start(reply) &&` that starts it and gives back
// how to abort it (or an empty function): `reply` may be called from any thread, once. The answer
// comes back through `executor` and the awaiting task resumes on the main thread.
//
// One rule for an owner that goes: when the Awaiting is destroyed before the answer is in (its
// task dropped, cancelled, or ended with its App), the answer is dropped where it arrives and
// nothing is posted to the executor any more; with WhenGone::abort the work is also aborted
// then, else it runs to its end. So an executor may go once the tasks awaiting on it have gone.
#pragma once

#include <concepts>
#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/kit/async/executor.h"
#include "platform/kit/async/task.h"

namespace kit {

// The far end's way back; thread-safe, and only the first call counts.
template <class T>
using Reply = std::function<void(T)>;
// Stops started work; called on the main thread, at most once.
using Abort = std::function<void()>;

template <class W>
concept Work = requires(W work, Reply<typename W::result_type> reply) {
  { std::move(work).start(std::move(reply)) } -> std::convertible_to<Abort>;
};

// What becomes of started work whose awaiting owner has gone.
enum class WhenGone { finish, abort };

namespace detail {

template <class T>
struct AwaitState {
  explicit AwaitState(Executor& e) : executor(e) {}
  Executor& executor;
  std::mutex mutex;
  bool gone = false;      // guarded by mutex; set on the main thread when the awaiter goes
  bool answered = false;  // guarded by mutex; set by the first reply
  // Main thread only:
  std::optional<T> answer;
  std::shared_ptr<TaskState> task;
  std::coroutine_handle<> waiter;

  // Any thread: hands `value` to the main thread, unless the awaiter has gone.
  void reply(std::shared_ptr<AwaitState> self, T value) {
    std::lock_guard lock(mutex);
    if (gone || answered) return;
    answered = true;
    // Posted under the lock: the awaiter, and so the executor it was made with, cannot go
    // before the post is done.
    executor.post([self = std::move(self), value = std::move(value)]() mutable {
      self->arrive(std::move(value));
    });
  }

  // Main thread.
  void arrive(T value) {
    {
      std::lock_guard lock(mutex);
      if (gone) return;
    }
    answer.emplace(std::move(value));
    if (waiter) resume_task(task, std::exchange(waiter, {}));
  }
};

}  // namespace detail

template <class T>
class [[nodiscard]] Awaiting {
 public:
  template <Work W>
  Awaiting(Executor& executor, W work, WhenGone when_gone)
      : state_(std::make_shared<detail::AwaitState<T>>(executor)) {
    Reply<T> reply = [weak = std::weak_ptr(state_)](T value) {
      if (auto state = weak.lock()) state->reply(state, std::move(value));
    };
    Abort abort = std::move(work).start(std::move(reply));
    if (when_gone == WhenGone::abort) abort_ = std::move(abort);
  }
  Awaiting(Awaiting&& other) noexcept
      : state_(std::move(other.state_)), abort_(std::move(other.abort_)) {}
  Awaiting& operator=(Awaiting&&) = delete;
  ~Awaiting() {
    if (!state_) return;
    bool answered = false;
    {
      std::lock_guard lock(state_->mutex);
      state_->gone = true;
      answered = state_->answered;
    }
    if (!answered && abort_) abort_();
  }

  bool await_ready() const noexcept { return state_->answer.has_value(); }
  void await_suspend(std::coroutine_handle<> h) {
    state_->task = detail::running_task();
    state_->waiter = h;
  }
  T await_resume() { return std::move(*state_->answer); }

 private:
  std::shared_ptr<detail::AwaitState<T>> state_;
  Abort abort_;
};

// Starts `work` and gives what the running task awaits for its answer.
template <Work W>
[[nodiscard]] Awaiting<typename W::result_type> await_on(Executor& executor, W work,
                                                         WhenGone when_gone = WhenGone::finish) {
  return Awaiting<typename W::result_type>(executor, std::move(work), when_gone);
}

}  // namespace kit
