// Channel<T>: a multi-producer, multi-consumer queue between tasks on any executors. Bounded
// (senders wait while it is full) or unbounded (capacity 0: sending never waits). After
// `close()` sends fail and receivers get what is still queued, then nullopt.
//
//   auto events = Channel<EngineEvent>::bounded(200);
//   co_await events->send(event);                       // false once closed
//   while (auto event = co_await events->receive()) { ... }
//
// Thread-safe; shared between its ends through shared_ptr. Waiting is cancellable.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "core/runtime/asio.h"
#include "core/runtime/event.h"

namespace orvix_core::runtime {

template <class T>
class Channel {
 public:
  static std::shared_ptr<Channel> bounded(size_t capacity) {
    return std::shared_ptr<Channel>(new Channel(capacity == 0 ? 1 : capacity));
  }
  static std::shared_ptr<Channel> unbounded() { return std::shared_ptr<Channel>(new Channel(0)); }

  // Queues `value` unless the channel is closed or full.
  [[nodiscard]] bool try_send(T value) {
    {
      std::lock_guard lock(mutex_);
      if (closed_ || full()) return false;
      queue_.push_back(std::move(value));
    }
    readable_.notify_waiters();
    return true;
  }

  // Queues `value`, waiting while the channel is full; false when it is closed.
  Awaitable<bool> send(T value) {
    while (true) {
      const auto writable = writable_.notified();
      {
        std::lock_guard lock(mutex_);
        if (closed_) co_return false;
        if (!full()) {
          queue_.push_back(std::move(value));
          break;
        }
      }
      co_await writable->wait();
    }
    readable_.notify_waiters();
    co_return true;
  }

  [[nodiscard]] std::optional<T> try_receive() {
    std::optional<T> value;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return std::nullopt;
      value.emplace(std::move(queue_.front()));
      queue_.pop_front();
    }
    writable_.notify_waiters();
    return value;
  }

  // The next value; nullopt once the channel is closed and drained.
  Awaitable<std::optional<T>> receive() {
    while (true) {
      const auto readable = readable_.notified();
      if (auto value = try_receive()) co_return value;
      {
        std::lock_guard lock(mutex_);
        if (closed_ && queue_.empty()) co_return std::nullopt;
      }
      co_await readable->wait();
    }
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    readable_.notify_waiters();
    writable_.notify_waiters();
  }

  [[nodiscard]] bool is_closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  [[nodiscard]] size_t size() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

 private:
  explicit Channel(size_t capacity) : capacity_(capacity) {}
  bool full() const { return capacity_ != 0 && queue_.size() >= capacity_; }

  const size_t capacity_;  // 0: unbounded
  mutable std::mutex mutex_;
  std::deque<T> queue_;  // guarded by mutex_
  bool closed_ = false;  // guarded by mutex_
  Notify readable_;
  Notify writable_;
};

}  // namespace orvix_core::runtime
