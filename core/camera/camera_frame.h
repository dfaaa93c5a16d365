// From a camera's bytes to an I420 buffer for the call.
//
// Functions of the thread that owns `pool` (the capture thread); each fills a buffer taken from
// the pool, so frames of one size reuse the same few, and never trusts the sizes it is given:
// a frame that does not fit its format gives nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "brenthal/src/video/i420_buffer_pool.h"
#include "brenthal/src/video/video_frame_buffer.h"
#include "core/camera/camera_device.h"

namespace orvix_core::camera {

// The largest frame side taken from a device or a remote stream.
inline constexpr std::uint32_t kMaxFrameSide = 16'384;

// NV12 bytes (luma rows, then interleaved chroma rows, both `stride` bytes long) to a tightly
// packed I420 buffer. Width and height at least 2, stride at least the width rounded
// up to even. Cameras that pad 1080 rows to 1088 are recognised by the length: when it is a
// whole number of rows, divisible by 3, and two thirds of it exceed the height by 1 to 15, the
// chroma plane starts after that many rows.
[[nodiscard]] std::optional<brenthal::I420Buffer> wrap_nv12_frame(
    std::span<const std::uint8_t> bytes, std::uint32_t stride, std::uint32_t width,
    std::uint32_t height, brenthal::I420BufferPool& pool);

// Any delivered frame (NV12, YUYV, motion JPEG or I420) to a packed I420 buffer.
[[nodiscard]] std::optional<brenthal::I420Buffer> frame_to_i420(const CapturedFrame& frame,
                                                                brenthal::I420BufferPool& pool);

}  // namespace orvix_core::camera
