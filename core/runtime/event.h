// Event: a one-shot signal that many tasks can wait for. Once set it stays set.
// Notify: wakes every task that registered before `notify_waiters()`; registering before reading
// the guarded state means a change between the read and the wait is not missed:
//
//   auto changed = notify.notified();   // register
//   if (state_is_what_i_want()) co_return;
//   co_await changed->wait();
//
// Both are thread-safe. Waiting is cancellable: a cancelled wait throws operation_aborted.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "core/runtime/asio.h"

namespace orvix_core::runtime {

class Event {
 public:
  void set();
  [[nodiscard]] bool is_set() const;
  // Completes when the event is set (at once when it already is).
  Awaitable<void> wait();

 private:
  using Signal = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

  mutable std::mutex mutex_;
  bool set_ = false;                              // guarded by mutex_
  std::vector<std::shared_ptr<Signal>> waiters_;  // guarded by mutex_
};

class Notify {
 public:
  // The event that the next `notify_waiters()` sets.
  [[nodiscard]] std::shared_ptr<Event> notified();
  void notify_waiters();

 private:
  std::mutex mutex_;
  std::shared_ptr<Event> next_ = std::make_shared<Event>();  // guarded by mutex_
};

}  // namespace orvix_core::runtime
