/*
 * A mutex guards the chunks and the closed flag, and a condition variable wakes the consumer after
 * a push or a close.
 */
#include "core/voices/tap_queue.h"

#include <utility>

namespace orvix_core::voices {

bool TapQueue::try_push(TapChunk chunk) {
  {
    std::lock_guard lock(mutex_);
    if (closed_ || chunks_.size() >= capacity_) return false;
    chunks_.push_back(std::move(chunk));
  }
  readable_.notify_one();
  return true;
}

std::optional<TapChunk> TapQueue::receive() {
  std::unique_lock lock(mutex_);
  readable_.wait(lock, [this] { return closed_ || !chunks_.empty(); });
  // The wait also ends on close, so empty here means closed with nothing left; chunks queued
  // before the close are still handed out first.
  if (chunks_.empty()) return std::nullopt;
  TapChunk chunk = std::move(chunks_.front());
  chunks_.pop_front();
  return chunk;
}

std::optional<TapChunk> TapQueue::try_receive() {
  std::lock_guard lock(mutex_);
  if (chunks_.empty()) return std::nullopt;
  TapChunk chunk = std::move(chunks_.front());
  chunks_.pop_front();
  return chunk;
}

void TapQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  readable_.notify_all();
}

}  // namespace orvix_core::voices
