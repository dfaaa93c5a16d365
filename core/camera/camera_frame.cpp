/*
 * Converts captured frames of several pixel formats into I420 buffers taken from a pool.
 * `frame_to_i420` refuses bad sizes and empty data, then picks the converter for the format;
 * `wrap_nv12_frame` can also be called directly and so checks the size itself. The uncompressed
 * formats compare their layout with the bytes delivered before reading pixels. A frame that does
 * not fit or convert gives no buffer.
 */
#include "core/camera/camera_frame.h"

#include <cstring>

#include "brenthal/src/video/video_conversions.h"

namespace orvix_core::camera {
namespace {

bool size_ok(std::uint32_t width, std::uint32_t height) {
  return width >= 2 && height >= 2 && width <= kMaxFrameSide && height <= kMaxFrameSide;
}

brenthal::I420Buffer packed_i420(std::uint32_t width, std::uint32_t height,
                                 brenthal::I420BufferPool& pool) {
  return pool.take(static_cast<int>(width), static_cast<int>(height));
}

std::optional<brenthal::I420Buffer> wrap_yuyv(const CapturedFrame& frame,
                                              brenthal::I420BufferPool& pool) {
  const auto& f = frame.format;
  // YUYV takes two bytes a pixel, so 640 pixels need a stride of at least 1280. The 64-bit product
  // keeps stride times height from wrapping.
  const std::uint64_t row = 2ull * f.width;
  if (f.stride < row || static_cast<std::uint64_t>(f.stride) * f.height > frame.bytes.size()) {
    return std::nullopt;
  }
  auto out = packed_i420(f.width, f.height, pool);
  if (!brenthal::convert_yuy2_to_i420(frame.bytes.data(), static_cast<int>(f.stride), out.planes(),
                                      static_cast<int>(f.width), static_cast<int>(f.height))) {
    return std::nullopt;
  }
  return out;
}

std::optional<brenthal::I420Buffer> wrap_mjpeg(const CapturedFrame& frame,
                                               brenthal::I420BufferPool& pool) {
  const auto& f = frame.format;
  auto out = packed_i420(f.width, f.height, pool);
  // Compressed data has no length that follows from the geometry, so the converter's result
  // decides.
  if (!brenthal::convert_mjpeg_to_i420(frame.bytes, out.planes(), static_cast<int>(f.width),
                                       static_cast<int>(f.height))) {
    return std::nullopt;
  }
  return out;
}

std::optional<brenthal::I420Buffer> wrap_i420(const CapturedFrame& frame,
                                              brenthal::I420BufferPool& pool) {
  const auto& f = frame.format;
  const std::uint64_t chroma_w = (f.width + 1) / 2;
  const std::uint64_t chroma_h = (f.height + 1) / 2;
  const std::uint64_t stride = f.stride;
  // Chroma rows take half the luma stride, rounded up. At 640x480 with stride 640, luma is 307200
  // bytes and each chroma plane 320 * 240 = 76800, so 460800 are needed.
  const std::uint64_t chroma_stride = (stride + 1) / 2;
  if (stride < f.width || stride * f.height + 2 * chroma_stride * chroma_h > frame.bytes.size()) {
    return std::nullopt;
  }
  auto out = packed_i420(f.width, f.height, pool);
  const std::uint8_t* y = frame.bytes.data();
  const std::uint8_t* u = y + stride * f.height;
  const std::uint8_t* v = u + chroma_stride * chroma_h;
  // Copied row by row because the two strides may differ; padding is left behind.
  for (std::uint32_t r = 0; r < f.height; ++r) {
    std::memcpy(out.mutable_data_y() + r * out.stride_y(), y + r * stride, f.width);
  }
  for (std::uint64_t r = 0; r < chroma_h; ++r) {
    std::memcpy(out.mutable_data_u() + r * out.stride_u(), u + r * chroma_stride, chroma_w);
    std::memcpy(out.mutable_data_v() + r * out.stride_v(), v + r * chroma_stride, chroma_w);
  }
  return out;
}

}  // namespace

std::optional<brenthal::I420Buffer> wrap_nv12_frame(std::span<const std::uint8_t> bytes,
                                                    std::uint32_t stride, std::uint32_t width,
                                                    std::uint32_t height,
                                                    brenthal::I420BufferPool& pool) {
  // Chroma rows hold U and V in pairs, so a width of 641 needs a stride of 642. This also rules
  // out a zero `stride` in the division below.
  if (!size_ok(width, height) || stride < ((width + 1) & ~1u)) return std::nullopt;
  const std::uint64_t length = bytes.size();
  std::uint64_t luma_rows = height;
  // Padded luma moves the start of the chroma plane, and the total length shows by how much: three
  // rows in all stand for two of luma. With height 1080 and 1632 rows, 1632 / 3 * 2 = 1088 is 8
  // more, within the 15 allowed, so chroma is read from row 1088.
  if (length % stride == 0) {
    const std::uint64_t rows = length / stride;
    if (rows % 3 == 0) {
      const std::uint64_t padded = rows / 3 * 2;
      if (padded > height && padded - height <= 15) luma_rows = padded;
    }
  }
  const std::uint64_t luma = luma_rows * stride;
  const std::uint64_t chroma = ((height + 1) / 2) * static_cast<std::uint64_t>(stride);
  if (luma + chroma > length) return std::nullopt;
  auto out = packed_i420(width, height, pool);
  if (!brenthal::convert_nv12_to_i420(bytes.data(), static_cast<int>(stride), bytes.data() + luma,
                                      static_cast<int>(stride), out.planes(),
                                      static_cast<int>(width), static_cast<int>(height))) {
    return std::nullopt;
  }
  return out;
}

std::optional<brenthal::I420Buffer> frame_to_i420(const CapturedFrame& frame,
                                                  brenthal::I420BufferPool& pool) {
  const auto& f = frame.format;
  if (!size_ok(f.width, f.height) || frame.bytes.empty()) return std::nullopt;
  switch (f.format) {
    case PixelFormat::Nv12:
      return wrap_nv12_frame(frame.bytes, f.stride, f.width, f.height, pool);
    case PixelFormat::Yuyv:
      return wrap_yuyv(frame, pool);
    case PixelFormat::Mjpeg:
      return wrap_mjpeg(frame, pool);
    case PixelFormat::I420:
      return wrap_i420(frame, pool);
    case PixelFormat::Other:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace orvix_core::camera
