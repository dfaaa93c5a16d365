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

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "brenthal/src/video_frame_buffer.h"

namespace orvix_core::record {

struct QueuedFrame {
  brenthal::I420Buffer picture;
  std::int64_t at_us = 0;  // from the recording's start
};

class FrameQueue {
 public:
  explicit FrameQueue(std::size_t capacity) : capacity_(capacity) {}

  bool push(QueuedFrame frame);
  // Waits for the next picture; none when the queue is closed and empty.
  [[nodiscard]] std::optional<QueuedFrame> pop();
  void close();
  [[nodiscard]] std::uint64_t dropped() const;

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<QueuedFrame> frames_;  // guarded by mutex_
  bool closed_ = false;             // guarded by mutex_
  std::uint64_t dropped_ = 0;       // guarded by mutex_
};

}  // namespace orvix_core::record
