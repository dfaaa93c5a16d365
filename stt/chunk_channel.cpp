/*
 * Moves chunks between threads through a locked deque; the notifying side frees the lock first, so
 * a woken receiver need not wait for it.
 */
#include "stt/chunk_channel.h"

namespace orvix_stt {

bool ChunkChannel::try_send(VoiceChunk chunk) {
  {
    std::lock_guard lock(mutex_);
    if (closed_ || chunks_.size() >= capacity_) return false;
    chunks_.push_back(std::move(chunk));
  }
  ready_.notify_one();
  return true;
}

void ChunkChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

ChunkChannel::Received ChunkChannel::receive_for(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, wait, [&] { return !chunks_.empty() || closed_; });
  // Tested before closed_, so Ended comes only once the deque is empty.
  if (!chunks_.empty()) {
    VoiceChunk chunk = std::move(chunks_.front());
    chunks_.pop_front();
    return chunk;
  }
  if (closed_) return Ended{};
  return Timeout{};
}

}  // namespace orvix_stt
