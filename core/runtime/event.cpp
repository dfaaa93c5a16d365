#include "core/runtime/event.h"

#include <algorithm>

#include "core/runtime/scope_exit.h"

namespace orvix_core::runtime {

void Event::set() {
  std::vector<std::shared_ptr<Signal>> waiters;
  {
    std::lock_guard lock(mutex_);
    if (set_) return;
    set_ = true;
    waiters.swap(waiters_);
  }
  for (const auto& signal : waiters) signal->try_send(boost::system::error_code{});
}

bool Event::is_set() const {
  std::lock_guard lock(mutex_);
  return set_;
}

Awaitable<void> Event::wait() {
  auto signal = std::make_shared<Signal>(co_await asio::this_coro::executor, 1);
  {
    std::lock_guard lock(mutex_);
    if (set_) co_return;
    waiters_.push_back(signal);
  }
  // Leave the list however the wait ends: set, cancelled, or its frame destroyed with its
  // runtime (the channel must not outlive the context it belongs to).
  ScopeExit leave([&] {
    std::lock_guard lock(mutex_);
    std::erase(waiters_, signal);
  });
  co_await signal->async_receive(asio::use_awaitable);
}

std::shared_ptr<Event> Notify::notified() {
  std::lock_guard lock(mutex_);
  return next_;
}

void Notify::notify_waiters() {
  std::shared_ptr<Event> event;
  {
    std::lock_guard lock(mutex_);
    event = std::exchange(next_, std::make_shared<Event>());
  }
  event->set();
}

}  // namespace orvix_core::runtime
