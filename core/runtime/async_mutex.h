// AsyncMutex: a lock for tasks. A task that waits for it is suspended, not its thread; waiters
// get the lock in arrival order. The lock is held by an AsyncLock guard and released when the
// guard goes (also when the holding task is aborted).
//
//   auto lock = co_await mutex.lock();
//   ... // may await while holding it
//
// Thread-safe. A waiter cancelled before it got the lock leaves the queue.
#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "core/runtime/asio.h"
#include "core/runtime/event.h"

namespace orvix_core::runtime {

class AsyncMutex;

class AsyncLock {
 public:
  AsyncLock() = default;
  explicit AsyncLock(AsyncMutex* mutex) : mutex_(mutex) {}
  AsyncLock(AsyncLock&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
  AsyncLock& operator=(AsyncLock&& other) noexcept;
  ~AsyncLock() { unlock(); }

  void unlock();
  [[nodiscard]] bool owns_lock() const { return mutex_ != nullptr; }

 private:
  AsyncMutex* mutex_ = nullptr;
};

class AsyncMutex {
 public:
  Awaitable<AsyncLock> lock();
  // Tasks waiting for the lock now.
  [[nodiscard]] size_t waiters() const;

 private:
  friend class AsyncLock;
  void release();

  mutable std::mutex mutex_;
  bool locked_ = false;                         // guarded by mutex_
  std::deque<std::shared_ptr<Event>> waiters_;  // guarded by mutex_
};

}  // namespace orvix_core::runtime
