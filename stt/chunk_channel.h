// The bounded input channel of a session: the feeding thread offers chunks without ever
// waiting, "stt-listen" receives them with a bounded wait. Once the sending side is closed the
// receiver takes what is left and then learns that the input has ended.
//
// Shared by the feeding thread and "stt-listen"; every member is thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <variant>

#include "stt/types.h"

namespace orvix_stt {

inline constexpr std::size_t kInputCapacity = 1000;

class ChunkChannel {
 public:
  explicit ChunkChannel(std::size_t capacity = kInputCapacity) : capacity_(capacity) {}

  // False (and the chunk dropped) when the channel is full or closed. Never waits.
  bool try_send(VoiceChunk chunk);
  // Ends the input; chunks already in the channel can still be received.
  void close();

  struct Timeout {};
  struct Ended {};
  using Received = std::variant<VoiceChunk, Timeout, Ended>;
  [[nodiscard]] Received receive_for(std::chrono::milliseconds wait);

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<VoiceChunk> chunks_;  // guarded by mutex_
  bool closed_ = false;            // guarded by mutex_
};

}  // namespace orvix_stt
