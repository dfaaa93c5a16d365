// I420BufferPool: tightly packed I420 buffers reused from frame to frame, so that a source of
// full-size frames (a camera) does not allocate a new frame's worth of memory for each of them.
//
//   brenthal::I420BufferPool pool;
//   brenthal::I420Buffer buffer = pool.take(1280, 720);  // write every pixel, then send it on
//
// Owned by the one thread that takes buffers (a capture thread); the buffers it hands out may
// be held and released on any thread. A buffer comes back to the pool once no frame holds it.
// Destroying the pool leaves the buffers still held alive until their last holder lets go.
#pragma once

#include <cstddef>
#include <memory>

#include "brenthal/src/video/video_frame_buffer.h"

namespace webrtc {
class VideoFrameBufferPool;
}

namespace brenthal {

// How many buffers a pool keeps: the frame being filled, one the encoder waits on and one it
// encodes, and one a slow holder still keeps.
inline constexpr std::size_t kPooledI420Buffers = 4;

class I420BufferPool {
 public:
  I420BufferPool();
  ~I420BufferPool();
  I420BufferPool(const I420BufferPool&) = delete;
  I420BufferPool& operator=(const I420BufferPool&) = delete;

  // A packed buffer of `width` x `height` (both above 0; strides width and ceil(width / 2))
  // that no frame holds, its old contents left in it: a pooled one, or a new one not kept when
  // all kPooledI420Buffers are held. A new size drops the buffers of the old one.
  [[nodiscard]] I420Buffer take(int width, int height);

 private:
  const std::unique_ptr<webrtc::VideoFrameBufferPool> pool_;
};

}  // namespace brenthal
