// Awaiting a room-client request so that stopping the waiter never reaches into the request.
//
//   auto written = co_await shielded(room->local_participant().set_attributes(change));
//
// The room client runs each request on its room's own strand. When a waiting engine task is
// aborted (its deadline passed, or the engine's task set closes at teardown), cancelling the
// request across that strand would leave the room client's cancellation handler pointing
// into a frame that is already gone. So the request runs as a detached coroutine of its own,
// with no cancellation attached; the waiter only waits for its result, and an aborted waiter
// simply stops waiting while the request ends by its own time limits. Any engine executor.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "core/runtime/asio.h"
#include "core/runtime/event.h"

namespace orvix_core::call {

namespace detail {

template <class T>
struct ShieldedSlot {
  std::mutex mutex;
  std::optional<T> value;  // guarded by mutex
  runtime::Event done;
};

}  // namespace detail

template <class T>
runtime::Awaitable<T> shielded(runtime::Awaitable<T> request) {
  auto executor = co_await runtime::asio::this_coro::executor;
  auto slot = std::make_shared<detail::ShieldedSlot<T>>();
  runtime::asio::co_spawn(
      executor,
      [](runtime::Awaitable<T> request,
         std::shared_ptr<detail::ShieldedSlot<T>> slot) -> runtime::Awaitable<void> {
        T value = co_await std::move(request);
        {
          std::lock_guard lock(slot->mutex);
          slot->value.emplace(std::move(value));
        }
        slot->done.set();
      }(std::move(request), slot),
      runtime::asio::detached);
  co_await slot->done.wait();
  std::lock_guard lock(slot->mutex);
  co_return std::move(*slot->value);
}

// The same for a request without a result (closing a room).
inline runtime::Awaitable<void> shielded(runtime::Awaitable<void> request) {
  auto executor = co_await runtime::asio::this_coro::executor;
  auto done = std::make_shared<runtime::Event>();
  runtime::asio::co_spawn(
      executor,
      [](runtime::Awaitable<void> request,
         std::shared_ptr<runtime::Event> done) -> runtime::Awaitable<void> {
        co_await std::move(request);
        done->set();
      }(std::move(request), done),
      runtime::asio::detached);
  co_await done->wait();
}

}  // namespace orvix_core::call
