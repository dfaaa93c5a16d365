// The bridge's decoded or captured I420 buffers as the room client's VideoFrame.
//
//   auto frame = shared_video_frame(buffer, timestamp_us);  // holds the buffer, copies nothing
//   auto copy = packed_video_frame(buffer, timestamp_us);   // its own tightly packed planes
//
// A shared frame holds one reference to the buffer for as long as any copy of it lives: whoever
// fills buffers must not write one again while another holder has it (libwebrtc's buffer pools
// check for that; a new buffer per frame has no other writer).
#pragma once

#include <cstdint>

#include "platform/livekit/track.h"

namespace brenthal {
class I420Buffer;
}

namespace livekit {

// `buffer` must not be empty.
[[nodiscard]] VideoFrame shared_video_frame(brenthal::I420Buffer buffer, int64_t timestamp_us);
[[nodiscard]] VideoFrame packed_video_frame(const brenthal::I420Buffer& buffer,
                                            int64_t timestamp_us);

}  // namespace livekit
