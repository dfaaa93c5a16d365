/*
 * Hands pictures between threads through a bounded queue under one mutex: push turns a picture
 * away instead of waiting, pop sleeps until one comes, and close wakes all sleepers, who still get
 * what is left before they get none.
 */
#include "core/record/frame_queue.h"

#include <utility>

namespace orvix_core::record {

bool FrameQueue::push(QueuedFrame frame) {
  {
    std::lock_guard lock(mutex_);
    if (closed_ || frames_.size() >= capacity_) {
      ++dropped_;
      return false;
    }
    frames_.push_back(std::move(frame));
  }
  ready_.notify_one();
  return true;
}

std::optional<QueuedFrame> FrameQueue::pop() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return closed_ || !frames_.empty(); });
  if (frames_.empty()) return std::nullopt;
  QueuedFrame frame = std::move(frames_.front());
  frames_.pop_front();
  return frame;
}

void FrameQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

std::uint64_t FrameQueue::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

}  // namespace orvix_core::record
