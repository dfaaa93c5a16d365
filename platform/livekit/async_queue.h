// A bounded queue between producers on any thread and one coroutine reader.
//
// Producers push() without blocking; when the queue is full the oldest item is
// dropped (and counted), so a slow reader loses old media or events rather
// than stalling the room. close() ends the queue: the reader gets what is
// still queued, then std::nullopt. Shared between producer and reader; the
// reader's executor is fixed at construction.
#pragma once

#include "platform/livekit/wake_signal.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace livekit {

template <typename T>
class AsyncQueue : public std::enable_shared_from_this<AsyncQueue<T>> {
 public:
  AsyncQueue(const boost::asio::any_io_executor& executor, std::size_t capacity)
      : capacity_(capacity == 0 ? 1 : capacity), signal_(executor) {}

  // Returns false when the queue is closed (the item is discarded).
  bool push(T item) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) {
        return false;
      }
      if (items_.size() >= capacity_) {
        items_.pop_front();
        ++dropped_;
      }
      items_.push_back(std::move(item));
    }
    signal_.notify();
    return true;
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    signal_.notify();
  }

  // The next item, or std::nullopt once the queue is closed and empty.
  boost::asio::awaitable<std::optional<T>> next() {
    // A queue held by shared_ptr stays alive while its reader waits.
    auto self = this->weak_from_this().lock();
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (!items_.empty()) {
          T item = std::move(items_.front());
          items_.pop_front();
          co_return item;
        }
        if (closed_) {
          co_return std::nullopt;
        }
      }
      co_await signal_.wait();
    }
  }

  // The next item if one is queued now.
  std::optional<T> try_next() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) {
      return std::nullopt;
    }
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  [[nodiscard]] bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

  [[nodiscard]] std::size_t dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
  }

 private:
  const std::size_t capacity_;
  WakeSignal signal_;
  mutable std::mutex mutex_;
  std::deque<T> items_;      // guarded by mutex_
  bool closed_ = false;      // guarded by mutex_
  std::size_t dropped_ = 0;  // guarded by mutex_
};

}  // namespace livekit
