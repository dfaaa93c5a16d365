// Racing an operation against a deadline on an injectable clock.
//
//   std::optional<Result<void>> r = co_await with_deadline(clock, deadline, room_call());
//   if (!r) ...  // the deadline came first; the operation was told to stop
//
// The operation runs as a task of its own on the caller's executor, so a callee that never
// answers cannot keep the caller waiting past the deadline; when the deadline wins the task is
// aborted (it ends at its next waiting point). Runs on any engine executor.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "core/runtime/clock.h"
#include "core/runtime/event.h"
#include "core/runtime/task.h"

namespace orvix_core::call {

namespace detail {

template <class T>
struct DeadlineSlot {
  std::mutex mutex;
  std::optional<T> value;  // guarded by mutex
  runtime::Event done;
};

}  // namespace detail

template <class T>
runtime::Awaitable<std::optional<T>> with_deadline(runtime::SteadyClock& clock,
                                                   runtime::SteadyClock::time_point deadline,
                                                   runtime::Awaitable<T> operation) {
  auto executor = co_await runtime::asio::this_coro::executor;
  auto slot = std::make_shared<detail::DeadlineSlot<T>>();
  auto work =
      runtime::spawn(executor,
                     [](runtime::Awaitable<T> operation,
                        std::shared_ptr<detail::DeadlineSlot<T>> slot) -> runtime::Awaitable<void> {
                       T value = co_await std::move(operation);
                       {
                         std::lock_guard lock(slot->mutex);
                         slot->value.emplace(std::move(value));
                       }
                       slot->done.set();
                     }(std::move(operation), slot));
  auto timer =
      runtime::spawn(executor,
                     [](runtime::SteadyClock& clock, runtime::SteadyClock::time_point deadline,
                        std::shared_ptr<detail::DeadlineSlot<T>> slot) -> runtime::Awaitable<void> {
                       co_await clock.sleep_until(deadline);
                       slot->done.set();
                     }(clock, deadline, slot));
  // Neither helper outlives this wait, also when the waiting task is aborted.
  runtime::AbortOnDrop stop_timer(timer.abort_handle());
  runtime::AbortOnDrop stop_work(work.abort_handle());
  co_await slot->done.wait();
  std::optional<T> result;
  {
    std::lock_guard lock(slot->mutex);
    result = std::move(slot->value);
  }
  if (result) stop_work.release();
  co_return result;
}

}  // namespace orvix_core::call
