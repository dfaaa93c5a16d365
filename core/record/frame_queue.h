// The pictures of a recording on their way from the capture thread to the video thread: at
// most `capacity` wait, and a picture that finds the queue full is dropped, so that an encoder
// that falls behind costs frames, never memory.
//
//   FrameQueue queue(4);
//   queue.push({buffer, at_us});          // the capture thread; false: dropped
//   while (auto frame = queue.pop()) ...  // the video thread; none once closed and empty
//   queue.close();                        // no more pictures; pop gives what is left
//
// Any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "brenthal/src/video/video_frame_buffer.h"
#include "core/runtime/blocking_queue.h"

namespace orvix_core::record {

struct QueuedFrame {
  brenthal::I420Buffer picture;
  std::int64_t at_us = 0;  // from the recording's start
};

class FrameQueue {
 public:
  explicit FrameQueue(std::size_t capacity) : frames_(capacity) {}

  bool push(QueuedFrame frame) {
    if (frames_.try_push(std::move(frame))) return true;
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  // Waits for the next picture; none when the queue is closed and empty.
  [[nodiscard]] std::optional<QueuedFrame> pop() { return frames_.receive(); }
  void close() { frames_.close(); }
  [[nodiscard]] std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  runtime::BlockingQueue<QueuedFrame> frames_;
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace orvix_core::record
