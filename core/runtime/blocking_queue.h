// BlockingQueue<T>: items from threads that never wait to a consumer thread that may block,
// bounded or not. After `close()` pushes fail and the consumer gets what is still queued, then
// none.
//
//   BlockingQueue<Chunk> queue(200);
//   queue.try_push(chunk);                 // any producer; false: full or closed, dropped
//   while (auto chunk = queue.receive()) ...  // the consumer, blocking
//   queue.close();                         // the consumer gets what is left, then none
//
// Thread-safe. For tasks on executors, Channel<T> (core/runtime/channel.h) waits without
// blocking a thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

namespace orvix_core::runtime {

template <class T>
class BlockingQueue {
 public:
  static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

  explicit BlockingQueue(std::size_t capacity = kUnbounded) : capacity_(capacity) {}

  // False when the queue is full or closed; `item` is dropped then.
  bool try_push(T item) {
    {
      std::lock_guard lock(mutex_);
      if (closed_ || items_.size() >= capacity_) return false;
      items_.push_back(std::move(item));
    }
    ready_.notify_all();
    return true;
  }

  // Blocks until an item is there; none once the queue is closed and empty.
  [[nodiscard]] std::optional<T> receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || !items_.empty(); });
    return take_front();
  }

  // The next item without waiting, or none.
  [[nodiscard]] std::optional<T> try_receive() {
    std::lock_guard lock(mutex_);
    return take_front();
  }

  // No more pushes; `drop_queued` also drops what is queued. Closing twice changes nothing.
  void close(bool drop_queued = false) {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      if (drop_queued) items_.clear();
    }
    ready_.notify_all();
  }

  // Closed, and nothing left to receive.
  [[nodiscard]] bool finished() const {
    std::lock_guard lock(mutex_);
    return closed_ && items_.empty();
  }

 private:
  std::optional<T> take_front() {
    if (items_.empty()) return std::nullopt;
    std::optional<T> item(std::move(items_.front()));
    items_.pop_front();
    return item;
  }

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;  // guarded by mutex_
  bool closed_ = false;  // guarded by mutex_
};

}  // namespace orvix_core::runtime
