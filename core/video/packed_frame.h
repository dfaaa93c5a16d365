// A tightly packed copy of an I420 buffer as a `livekit::VideoFrame`, for the self views (the
// user's own camera and screen) that the desktop paints on this computer.
#pragma once

#include <cstdint>

#include "brenthal/src/video_frame_buffer.h"
#include "platform/livekit/track.h"

namespace orvix_core::video {

[[nodiscard]] livekit::VideoFrame packed_i420_copy(const brenthal::I420Buffer& buffer,
                                                   std::int64_t timestamp_us);

}  // namespace orvix_core::video
