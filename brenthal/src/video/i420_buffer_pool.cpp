/*
 * Hands out I420 buffers from a bounded libwebrtc pool and falls back to a fresh allocation when
 * the pool has none free.
 */
#include "brenthal/src/video/i420_buffer_pool.h"

#include "api/video/i420_buffer.h"
#include "common_video/include/video_frame_buffer_pool.h"

namespace brenthal {

I420BufferPool::I420BufferPool()
    : pool_(std::make_unique<webrtc::VideoFrameBufferPool>(/*zero_initialize=*/false,
                                                           kPooledI420Buffers)) {}

// Defined here because the header only forward-declares the pool type, which `unique_ptr` must see
// whole to delete.
I420BufferPool::~I420BufferPool() = default;

I420Buffer I420BufferPool::take(int width, int height) {
  if (auto pooled = pool_->CreateI420Buffer(width, height)) return I420Buffer(pooled.get());
  // Rounds up so that an odd width keeps its last column: 5 gives 3.
  const int chroma = (width + 1) / 2;
  return new_i420_buffer(width, height, width, chroma, chroma);
}

}  // namespace brenthal
