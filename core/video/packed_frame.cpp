/*
 * Copies the Y, U and V planes in that order into one block, dropping the padding that strides
 * leave between rows.
 */
#include "core/video/packed_frame.h"

#include <cstddef>
#include <cstring>

#include "platform/livekit/video_source.h"

namespace orvix_core::video {

livekit::VideoFrame packed_i420_copy(const brenthal::I420Buffer& buffer,
                                     std::int64_t timestamp_us) {
  livekit::VideoFrame frame{buffer.width(), buffer.height(), timestamp_us, {}};
  frame.i420.resize(livekit::i420_size(buffer.width(), buffer.height()));
  std::uint8_t* to = frame.i420.data();
  // `to` is captured by reference, so each plane starts where the last one ended. With width 4 and
  // stride 16, row 2 is read at offset 32 and written at 8 within its plane.
  auto copy_plane = [&to](const std::uint8_t* from, int stride, int width, int height) {
    for (int row = 0; row < height; ++row) {
      std::memcpy(to, from + static_cast<std::ptrdiff_t>(row) * stride, width);
      to += width;
    }
  };
  copy_plane(buffer.data_y(), buffer.stride_y(), buffer.width(), buffer.height());
  copy_plane(buffer.data_u(), buffer.stride_u(), buffer.chroma_width(), buffer.chroma_height());
  copy_plane(buffer.data_v(), buffer.stride_v(), buffer.chroma_width(), buffer.chroma_height());
  return frame;
}

}  // namespace orvix_core::video
