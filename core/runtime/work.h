// Work on a runtime for a caller outside it: a task of the desktop's main thread awaits it with
// `kit::await_on(executor, std::move(work))`.
//
//   Work<TaskResult<int>> work = work_on(runtime.executor(), count_rooms());
//   std::function<void()> abort = std::move(work).start([](TaskResult<int> n) { ... });
//
// `start` spawns the body as a task on the runtime and hands its result to `reply`, once, from
// the runtime's thread; a task aborted, or dropped by its runtime's shutdown before it ended,
// replies as cancelled. The function `start` gives back aborts the task (thread-safe).
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include "core/runtime/asio.h"
#include "core/runtime/task.h"

namespace orvix_core::runtime {

template <class R>
class Work {
 public:
  using result_type = R;
  using Reply = std::function<void(R)>;
  using Start = std::function<std::function<void()>(Reply)>;

  explicit Work(Start start) : start_(std::move(start)) {}

  // Work whose answer is known already (a runtime that could not start).
  static Work ready(R value) {
    return Work([value = std::move(value)](Reply reply) mutable {
      reply(std::move(value));
      return std::function<void()>();
    });
  }

  std::function<void()> start(Reply reply) && {
    return std::exchange(start_, nullptr)(std::move(reply));
  }

 private:
  Start start_;
};

namespace detail {

// Replies once: with the task's result, or as cancelled when its frame goes first.
template <class T>
class ReplyOnce {
 public:
  explicit ReplyOnce(std::function<void(TaskResult<T>)> reply) : reply_(std::move(reply)) {}
  ReplyOnce(ReplyOnce&& other) noexcept : reply_(std::exchange(other.reply_, nullptr)) {}
  ReplyOnce(const ReplyOnce&) = delete;
  ReplyOnce& operator=(const ReplyOnce&) = delete;
  ~ReplyOnce() {
    if (reply_) reply_(std::unexpected(TaskError::cancelled()));
  }
  void operator()(TaskResult<T> result) { std::exchange(reply_, nullptr)(std::move(result)); }

 private:
  std::function<void(TaskResult<T>)> reply_;
};

template <class T>
Awaitable<void> reply_with_result(JoinHandle<T> task, ReplyOnce<T> reply) {
  auto result = co_await task.join();
  reply(std::move(result));
}

}  // namespace detail

// `body` as a task on `executor`, its result turned into the answer by `finish`.
template <class T, class Finish>
auto work_on(asio::any_io_executor executor, Awaitable<T> body, Finish finish)
    -> Work<std::invoke_result_t<Finish, TaskResult<T>>> {
  using R = std::invoke_result_t<Finish, TaskResult<T>>;
  return Work<R>([executor = std::move(executor),
                  body = std::make_shared<Awaitable<T>>(std::move(body)),
                  finish = std::move(finish)](typename Work<R>::Reply reply) mutable {
    auto task = spawn(executor, std::move(*body));
    auto abort = task.abort_handle();
    detail::ReplyOnce<T> once(
        [reply = std::move(reply), finish = std::move(finish)](TaskResult<T> result) mutable {
          reply(finish(std::move(result)));
        });
    asio::co_spawn(executor, detail::reply_with_result<T>(std::move(task), std::move(once)),
                   asio::detached);
    return std::function<void()>([abort] { abort.abort(); });
  });
}

// `body` as a task on `executor`; the answer is its TaskResult.
template <class T>
Work<TaskResult<T>> work_on(asio::any_io_executor executor, Awaitable<T> body) {
  return work_on(std::move(executor), std::move(body), [](TaskResult<T> result) { return result; });
}

}  // namespace orvix_core::runtime
