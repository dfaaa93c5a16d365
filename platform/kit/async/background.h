// Running a closure on a background thread and taking its result back on the main thread.
//
// Usage (inside a task): `int n = co_await kit::background(executor, [] { return count(); });`
// The closure must not throw and must not touch kit state. When the awaiting task is cancelled
// first, the result is dropped on the main thread.
#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/kit/async/executor.h"
#include "platform/kit/async/task.h"

namespace kit {

template <class F>
class BackgroundAwaiter {
 public:
  using Result = std::invoke_result_t<F>;
  static_assert(!std::is_void_v<Result>, "background work returns a value");

  BackgroundAwaiter(Executor& executor, F fn) : executor_(executor), fn_(std::move(fn)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    executor_.post_background([slot = slot_, fn = std::move(fn_), &executor = executor_,
                               task = detail::running_task(), h]() mutable {
      slot->emplace(fn());
      executor.post([task = std::move(task), h] { detail::resume_task(task, h); });
    });
  }
  Result await_resume() { return std::move(**slot_); }

 private:
  Executor& executor_;
  F fn_;
  std::shared_ptr<std::optional<Result>> slot_ = std::make_shared<std::optional<Result>>();
};

template <class F>
[[nodiscard]] BackgroundAwaiter<F> background(Executor& executor, F fn) {
  return BackgroundAwaiter<F>(executor, std::move(fn));
}

}  // namespace kit
