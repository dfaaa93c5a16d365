// A reference to one libwebrtc video frame buffer (the pixels of a frame).
//
// Copies share the pixels. Made by new_i420_buffer or from a received frame. Any thread; the
// pixels are not locked (a writer must be the only holder while it writes).

#pragma once

#include <cstdint>
#include <memory>

#include "brenthal/src/native_ref.h"

namespace webrtc {
class I420BufferInterface;
class VideoFrameBuffer;
}  // namespace webrtc

namespace brenthal {

class I420Buffer;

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
  // The same pixels when the buffer already is I420, a converted copy otherwise.
  [[nodiscard]] I420Buffer to_i420() const;

  [[nodiscard]] webrtc::VideoFrameBuffer* native() const { return buffer_.get(); }

 private:
  NativeRef<webrtc::VideoFrameBuffer> buffer_;
};

// An I420 view of a buffer: Y at full size, U and V at half width and half height (rounded
// up). Shares the pixels with the buffer it came from.
class I420Buffer {
 public:
  // Bridge-internal: takes a new reference to `buffer` (not null).
  explicit I420Buffer(const webrtc::I420BufferInterface* buffer);
  ~I420Buffer();
  I420Buffer(const I420Buffer&);
  I420Buffer& operator=(const I420Buffer&);

  [[nodiscard]] int width() const;
  [[nodiscard]] int height() const;
  [[nodiscard]] int chroma_width() const;
  [[nodiscard]] int chroma_height() const;
  [[nodiscard]] const uint8_t* data_y() const;
  [[nodiscard]] const uint8_t* data_u() const;
  [[nodiscard]] const uint8_t* data_v() const;
  [[nodiscard]] int stride_y() const;
  [[nodiscard]] int stride_u() const;
  [[nodiscard]] int stride_v() const;
  // Writable planes, for the one holder that fills a new buffer.
  [[nodiscard]] uint8_t* mutable_data_y() const { return const_cast<uint8_t*>(data_y()); }
  [[nodiscard]] uint8_t* mutable_data_u() const { return const_cast<uint8_t*>(data_u()); }
  [[nodiscard]] uint8_t* mutable_data_v() const { return const_cast<uint8_t*>(data_v()); }

  // The same pixels as a generic buffer (for a frame builder).
  [[nodiscard]] VideoFrameBuffer buffer() const;

 private:
  NativeRef<const webrtc::I420BufferInterface> buffer_;
};

// A black I420 buffer of `width` x `height` pixels (both above 0).
[[nodiscard]] VideoFrameBuffer new_i420_buffer(int width, int height);

}  // namespace brenthal
