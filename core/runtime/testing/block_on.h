// block_on: runs a coroutine as a task on `executor` and blocks the calling (test) thread until
// it ends, or until `limit` passes (then nullopt). Only for tests and tools: never call it from
// a runtime thread.
#pragma once

#include <chrono>
#include <future>
#include <optional>

#include "core/runtime/task.h"

namespace orvix_core::runtime::testing {

template <class T>
std::optional<TaskResult<T>> block_on(const asio::any_io_executor& executor, Awaitable<T> body,
                                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto handle = spawn(executor, std::move(body));
  auto promise = std::make_shared<std::promise<TaskResult<T>>>();
  auto future = promise->get_future();
  asio::co_spawn(
      executor,
      [](JoinHandle<T> handle,
         std::shared_ptr<std::promise<TaskResult<T>>> promise) -> Awaitable<void> {
        promise->set_value(co_await handle.join());
      }(std::move(handle), promise),
      asio::detached);
  if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return future.get();
}

}  // namespace orvix_core::runtime::testing
