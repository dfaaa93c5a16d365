// A reference to one libwebrtc video frame buffer (the pixels of a frame).
//
// Copies share the pixels. Made by new_i420_buffer or from a received frame. Any thread; the
// pixels are not locked (a writer must be the only holder while it writes).

#pragma once

#include <cstdint>
#include <memory>

#include "brenthal/src/native_ref.h"

namespace webrtc {
class VideoFrameBuffer;
}

namespace brenthal {

class VideoFrameBuffer {
 public:
  // Bridge-internal: takes a new reference to `buffer` (not null).
  explicit VideoFrameBuffer(webrtc::VideoFrameBuffer* buffer);
  ~VideoFrameBuffer();
  VideoFrameBuffer(const VideoFrameBuffer&);
  VideoFrameBuffer& operator=(const VideoFrameBuffer&);

  [[nodiscard]] int width() const;
  [[nodiscard]] int height() const;
  // libwebrtc's buffer type number (0 native, 1 I420, ...).
  [[nodiscard]] int32_t type() const;

  [[nodiscard]] webrtc::VideoFrameBuffer* native() const { return buffer_.get(); }

 private:
  NativeRef<webrtc::VideoFrameBuffer> buffer_;
};

// A black I420 buffer of `width` x `height` pixels (both above 0).
[[nodiscard]] VideoFrameBuffer new_i420_buffer(int width, int height);

}  // namespace brenthal
