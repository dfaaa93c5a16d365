#include "core/runtime/async_mutex.h"

#include <algorithm>

#include "core/runtime/scope_exit.h"

namespace orvix_core::runtime {

AsyncLock& AsyncLock::operator=(AsyncLock&& other) noexcept {
  if (this != &other) {
    unlock();
    mutex_ = std::exchange(other.mutex_, nullptr);
  }
  return *this;
}

void AsyncLock::unlock() {
  if (auto* mutex = std::exchange(mutex_, nullptr)) mutex->release();
}

Awaitable<AsyncLock> AsyncMutex::lock() {
  auto turn = std::make_shared<Event>();
  {
    std::lock_guard lock(mutex_);
    if (!locked_) {
      locked_ = true;
      co_return AsyncLock(this);
    }
    waiters_.push_back(turn);
  }
  // A waiter that goes (cancelled, or its frame destroyed) leaves the queue, or passes on the
  // lock when it was handed over to it on the way.
  ScopeExit leave([&] {
    bool handed_over = false;
    {
      std::lock_guard lock(mutex_);
      const auto it = std::find(waiters_.begin(), waiters_.end(), turn);
      if (it != waiters_.end()) {
        waiters_.erase(it);
      } else {
        handed_over = true;
      }
    }
    if (handed_over) release();
  });
  co_await turn->wait();
  leave.release();
  co_return AsyncLock(this);
}

size_t AsyncMutex::waiters() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

void AsyncMutex::release() {
  std::shared_ptr<Event> next;
  {
    std::lock_guard lock(mutex_);
    if (waiters_.empty()) {
      locked_ = false;
      return;
    }
    next = waiters_.front();
    waiters_.pop_front();
  }
  next->set();  // the lock passes to the next waiter without being free in between
}

}  // namespace orvix_core::runtime
