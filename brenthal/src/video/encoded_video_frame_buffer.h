// A frame buffer that carries one access unit encoded before it reached libwebrtc, for senders
// pinned to the pass-through encoder ("preencoded"). Its producer pushes it, in a frame, into a
// video source like any picture; the source passes it on untouched and numbers it, and the
// pass-through encoder hands the bytes to packetisation.
//
// The producer and the encoder share two things through it: a key-frame request flag that the
// encoder raises, and the sender's target rates, left in an EncodedRateControlState. Any
// thread: the fields the source writes are atomic, the rest is fixed at construction.

#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "brenthal/src/video/video_frame_buffer.h"

namespace brenthal {

enum class EncodedCodec : int32_t { H264 = 0, H265 = 1, VP8 = 2, VP9 = 3, AV1 = 4 };
enum class EncodedFrameKind : int32_t { Key = 0, Delta = 1 };

// The sender's target rates as the pass-through encoder last heard them.
struct EncodedRateControlState {
  std::mutex mutex;
  bool has_target = false;        // guarded by mutex
  int64_t target_bitrate = 0;     // bits per second; guarded by mutex
  double target_framerate = 0.0;  // frames per second; guarded by mutex
};

struct EncodedAccessUnit {
  EncodedCodec codec = EncodedCodec::VP8;
  EncodedFrameKind kind = EncodedFrameKind::Key;
  int width = 0;
  int height = 0;
  std::span<const uint8_t> data;                          // copied into the buffer
  std::shared_ptr<std::atomic<bool>> key_frame_request;   // may be null
  std::shared_ptr<EncodedRateControlState> rate_control;  // may be null
};

// A native buffer holding a copy of the access unit.
[[nodiscard]] VideoFrameBuffer new_encoded_video_frame_buffer(const EncodedAccessUnit& unit);

}  // namespace brenthal
