/*
 * Turns a bridge I420 buffer into a VideoFrame, either by holding the buffer and exposing its
 * planes or by copying its rows into one vector.
 */
#include "platform/livekit/bridge_video_frame.h"

#include <cstddef>
#include <cstring>
#include <memory>

#include "brenthal/src/video/video_frame_buffer.h"
#include "platform/livekit/video_source.h"

namespace livekit {

VideoFrame shared_video_frame(brenthal::I420Buffer buffer, int64_t timestamp_us) {
  VideoFrame frame{buffer.width(), buffer.height(), timestamp_us, {}, {}, {}};
  // The planes are read first because the next statement moves `buffer` away.
  frame.shared_planes = buffer.const_planes();
  frame.shared = std::make_shared<const brenthal::I420Buffer>(std::move(buffer));
  return frame;
}

VideoFrame packed_video_frame(const brenthal::I420Buffer& buffer, int64_t timestamp_us) {
  VideoFrame frame{buffer.width(), buffer.height(), timestamp_us, {}, {}, {}};
  frame.i420.resize(i420_size(buffer.width(), buffer.height()));
  uint8_t* to = frame.i420.data();
  auto copy_plane = [&to](const uint8_t* from, int stride, int width, int height) {
    // Copying row by row leaves out padding: with stride 704 and width 640, 64 bytes are skipped
    // per row. `to` carries on between calls, so their order lays out Y, U, V.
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

}  // namespace livekit
