// Awaiting a room-client request so that stopping the waiter never reaches into the request.
//
//   auto writing = shielded(room, [change](livekit::Room& r) {
//     return r.local_participant().set_attributes(change);
//   });
//   auto written = co_await std::move(writing);
//
// The room client runs each request on its room's own strand. When a waiting engine task is
// aborted (its deadline passed, or the engine's task set closes at teardown), cancelling the
// request across that strand would leave the room client's cancellation handler pointing
// into a frame that is already gone. So the request runs as a detached coroutine of its own,
// with no cancellation attached; the waiter only waits for its result, and an aborted waiter
// simply stops waiting while the request ends by its own time limits. Any engine executor.
//
// The detached coroutine holds the room and makes the request itself: a request that nobody
// waits for any more, and whose frame is destroyed only with its runtime, must not find its room
// gone (the frames of a runtime that shuts down go in no particular order).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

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

template <class A>
struct AwaitedValue;
template <class T>
struct AwaitedValue<runtime::Awaitable<T>> {
  using type = T;
};

}  // namespace detail

// `request(*owner)` makes the request; its result is the result.
template <class Owner, class F,
          class T = typename detail::AwaitedValue<std::invoke_result_t<F&, Owner&>>::type>
  requires(!std::is_void_v<T>)
runtime::Awaitable<T> shielded(std::shared_ptr<Owner> owner, F request) {
  auto executor = co_await runtime::asio::this_coro::executor;
  auto slot = std::make_shared<detail::ShieldedSlot<T>>();
  runtime::asio::co_spawn(
      executor,
      [](std::shared_ptr<Owner> owner, F request,
         std::shared_ptr<detail::ShieldedSlot<T>> slot) -> runtime::Awaitable<void> {
        // A local of this frame: the request goes before `owner` does.
        auto pending = request(*owner);
        T value = co_await std::move(pending);
        {
          std::lock_guard lock(slot->mutex);
          slot->value.emplace(std::move(value));
        }
        slot->done.set();
      }(std::move(owner), std::move(request), slot),
      runtime::asio::detached);
  co_await slot->done.wait();
  std::lock_guard lock(slot->mutex);
  co_return std::move(*slot->value);
}

// The same for a request without a result (closing a room).
template <class Owner, class F>
  requires std::is_same_v<std::invoke_result_t<F&, Owner&>, runtime::Awaitable<void>>
runtime::Awaitable<void> shielded(std::shared_ptr<Owner> owner, F request) {
  auto executor = co_await runtime::asio::this_coro::executor;
  auto done = std::make_shared<runtime::Event>();
  runtime::asio::co_spawn(
      executor,
      [](std::shared_ptr<Owner> owner, F request,
         std::shared_ptr<runtime::Event> done) -> runtime::Awaitable<void> {
        auto pending = request(*owner);
        co_await std::move(pending);
        done->set();
      }(std::move(owner), std::move(request), done),
      runtime::asio::detached);
  co_await done->wait();
}

}  // namespace orvix_core::call
