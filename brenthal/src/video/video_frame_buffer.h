// References to libwebrtc video frame buffers (the pixels of a frame) and their typed views.
//
// Every wrapper holds exactly one reference to its libwebrtc buffer; copies share the pixels.
// Views and the type query never copy pixels: only the new-buffer, copy, scale and to_i420
// operations allocate. Any thread; the pixels are not locked (a writer must be the only holder
// while it writes).

#pragma once

#include <cstdint>
#include <memory>

#include "brenthal/src/runtime/native_ref.h"

namespace webrtc {
class I420BufferInterface;
class NV12BufferInterface;
class PlanarYuv8Buffer;
class VideoFrameBuffer;
}  // namespace webrtc

namespace brenthal {

class I420Buffer;
class NV12Buffer;
class PlanarYuv8Buffer;

// libwebrtc's buffer kinds, in its order.
enum class VideoBufferType : int32_t {
  Native = 0,
  I420 = 1,
  I420A = 2,
  I422 = 3,
  I444 = 4,
  I010 = 5,
  I210 = 6,
  I410 = 7,
  NV12 = 8,
};

class VideoFrameBuffer {
 public:
  // Bridge-internal: takes a new reference to `buffer` (not null).
  explicit VideoFrameBuffer(webrtc::VideoFrameBuffer* buffer);
  ~VideoFrameBuffer();
  VideoFrameBuffer(const VideoFrameBuffer&);
  VideoFrameBuffer& operator=(const VideoFrameBuffer&);

  [[nodiscard]] int width() const;
  [[nodiscard]] int height() const;
  // libwebrtc's buffer type number (see VideoBufferType).
  [[nodiscard]] int32_t type() const;
  // The same pixels when the buffer already is I420, a converted copy otherwise.
  [[nodiscard]] I420Buffer to_i420() const;

  // Typed views of the same pixels. Ask only for the view that type() reports: the I420 view
  // of another kind comes back empty, the others stop the program (libwebrtc's check).
  [[nodiscard]] I420Buffer get_i420() const;
  [[nodiscard]] PlanarYuv8Buffer get_i422() const;
  [[nodiscard]] PlanarYuv8Buffer get_i444() const;
  [[nodiscard]] NV12Buffer get_nv12() const;

  [[nodiscard]] webrtc::VideoFrameBuffer* native() const { return buffer_.get(); }

 private:
  NativeRef<webrtc::VideoFrameBuffer> buffer_;
};

// Pointers and row strides (in bytes) of three 8-bit planes, Y, U and V: for the conversions,
// and (read-only) for reading a frame's pixels where they lie.
struct I420Planes {
  uint8_t* y = nullptr;
  int stride_y = 0;
  uint8_t* u = nullptr;
  int stride_u = 0;
  uint8_t* v = nullptr;
  int stride_v = 0;
};
struct ConstI420Planes {
  const uint8_t* y = nullptr;
  int stride_y = 0;
  const uint8_t* u = nullptr;
  int stride_u = 0;
  const uint8_t* v = nullptr;
  int stride_v = 0;
};

// An I420 view of a buffer: Y at full size, U and V at half width and half height (rounded
// up). Shares the pixels with the buffer it came from. May be empty (get_i420 of another kind).
class I420Buffer {
 public:
  I420Buffer();
  // Bridge-internal: takes a new reference to `buffer` (may be null: an empty view).
  explicit I420Buffer(const webrtc::I420BufferInterface* buffer);
  ~I420Buffer();
  I420Buffer(const I420Buffer&);
  I420Buffer& operator=(const I420Buffer&);

  [[nodiscard]] bool empty() const { return !buffer_; }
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
  [[nodiscard]] I420Planes planes() const;
  [[nodiscard]] ConstI420Planes const_planes() const;

  // The same pixels as a generic buffer (for a frame builder).
  [[nodiscard]] VideoFrameBuffer buffer() const;
  [[nodiscard]] const webrtc::I420BufferInterface* native() const { return buffer_.get(); }

 private:
  NativeRef<const webrtc::I420BufferInterface> buffer_;
};

// An I422 or I444 view: three 8-bit planes, chroma at half width (I422) or full size (I444).
class PlanarYuv8Buffer {
 public:
  // Bridge-internal: takes a new reference to `buffer` (not null).
  explicit PlanarYuv8Buffer(const webrtc::PlanarYuv8Buffer* buffer);
  ~PlanarYuv8Buffer();
  PlanarYuv8Buffer(const PlanarYuv8Buffer&);
  PlanarYuv8Buffer& operator=(const PlanarYuv8Buffer&);

  [[nodiscard]] int width() const;
  [[nodiscard]] int height() const;
  [[nodiscard]] int chroma_width() const;
  [[nodiscard]] int chroma_height() const;
  [[nodiscard]] ConstI420Planes const_planes() const;

 private:
  NativeRef<const webrtc::PlanarYuv8Buffer> buffer_;
};

// An NV12 view: Y at full size, then one plane of interleaved U and V at half size.
class NV12Buffer {
 public:
  // Bridge-internal: takes a new reference to `buffer` (not null).
  explicit NV12Buffer(const webrtc::NV12BufferInterface* buffer);
  ~NV12Buffer();
  NV12Buffer(const NV12Buffer&);
  NV12Buffer& operator=(const NV12Buffer&);

  [[nodiscard]] int width() const;
  [[nodiscard]] int height() const;
  [[nodiscard]] const uint8_t* data_y() const;
  [[nodiscard]] const uint8_t* data_uv() const;
  [[nodiscard]] int stride_y() const;
  [[nodiscard]] int stride_uv() const;

 private:
  NativeRef<const webrtc::NV12BufferInterface> buffer_;
};

// A black I420 buffer of `width` x `height` pixels (both above 0), tightly packed.
[[nodiscard]] VideoFrameBuffer new_i420_buffer(int width, int height);

// A new I420 buffer with the given strides, contents not initialised: one 64-byte aligned block
// of Y, U, V. Needs width and height above 0, stride_y >= width and the chroma strides >=
// ceil(width / 2); libwebrtc stops the program otherwise, so callers check sizes first.
[[nodiscard]] I420Buffer new_i420_buffer(int width, int height, int stride_y, int stride_u,
                                         int stride_v);
// As above, set to black (Y 0, U and V 128 over the whole frame).
[[nodiscard]] VideoFrameBuffer new_black_i420_frame_buffer(int width, int height, int stride_y,
                                                           int stride_u, int stride_v);
// A new buffer holding a copy of `buffer`'s pixels as I420.
[[nodiscard]] I420Buffer copy_i420_buffer(const VideoFrameBuffer& buffer);
// A new I420 buffer of `width` x `height` scaled from the whole of `buffer` (not empty).
[[nodiscard]] I420Buffer scale_buffer(const I420Buffer& buffer, int width, int height);

}  // namespace brenthal
