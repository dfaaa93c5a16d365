/*
 * Finds the planes of a frame in either form, checking sizes before any pointer is handed out.
 */
#include "platform/livekit/track.h"

#include <cstddef>

namespace livekit {

std::optional<I420Planes> i420_planes(const VideoFrame& frame) {
  if (frame.width <= 0 || frame.height <= 0) return std::nullopt;
  const auto w = static_cast<std::size_t>(frame.width);
  const auto h = static_cast<std::size_t>(frame.height);
  const std::size_t chroma_w = (w + 1) / 2;
  if (frame.shared) {
    const I420Planes& p = frame.shared_planes;
    const int chroma_width = static_cast<int>(chroma_w);
    // Strides may exceed the row width but not fall below it: a frame 5 wide needs chroma rows of
    // 3.
    if (!p.y || !p.u || !p.v || p.stride_y < frame.width || p.stride_u < chroma_width ||
        p.stride_v < chroma_width) {
      return std::nullopt;
    }
    return p;
  }
  const std::size_t luma = w * h;
  const std::size_t chroma = chroma_w * ((h + 1) / 2);
  // A 5 x 3 frame needs 15 + 2 * 6 = 27 bytes; longer data passes.
  if (frame.i420.size() < luma + 2 * chroma) return std::nullopt;
  const uint8_t* y = frame.i420.data();
  const int stride_c = static_cast<int>(chroma_w);
  return I420Planes{y, frame.width, y + luma, stride_c, y + luma + chroma, stride_c};
}

}  // namespace livekit
