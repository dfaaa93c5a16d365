// Pixel layout conversions of the bridge (libyuv's, BT.601 limited range).
//
// Each takes the source planes with their row strides in bytes, the destination planes with
// theirs, and the picture size; a negative height means a bottom-up source, as in libyuv.
// A refusal comes back as "libyuv error: <code>" (-1 for invalid arguments, such as a null
// plane). Pure functions: any thread, no state.

#pragma once

#include <cstdint>
#include <span>

#include "brenthal/src/runtime/rtc_error.h"
#include "brenthal/src/video/video_frame_buffer.h"

namespace brenthal {

// One 32-bit plane, bytes B, G, R, A in memory (libyuv's ARGB), to I420.
[[nodiscard]] Fallible<void> convert_argb_to_i420(const uint8_t* argb, int stride_argb,
                                                  const I420Planes& dst, int width, int height);
// Y plane and interleaved UV plane to I420.
[[nodiscard]] Fallible<void> convert_nv12_to_i420(const uint8_t* y, int stride_y, const uint8_t* uv,
                                                  int stride_uv, const I420Planes& dst, int width,
                                                  int height);
// Packed 4:2:2, bytes Y0 U Y1 V (V4L2's YUYV), to I420.
[[nodiscard]] Fallible<void> convert_yuy2_to_i420(const uint8_t* yuy2, int stride_yuy2,
                                                  const I420Planes& dst, int width, int height);
// One motion-JPEG picture of `width` x `height` to I420 of the same size.
[[nodiscard]] Fallible<void> convert_mjpeg_to_i420(std::span<const uint8_t> jpeg,
                                                   const I420Planes& dst, int width, int height);

// I420 to one 32-bit plane. Byte order in memory: ARGB gives B, G, R, A; ABGR gives R, G, B, A;
// BGRA gives A, R, G, B; RGBA gives A, B, G, R.
[[nodiscard]] Fallible<void> convert_i420_to_argb(const ConstI420Planes& src, uint8_t* dst,
                                                  int stride_dst, int width, int height);
[[nodiscard]] Fallible<void> convert_i420_to_abgr(const ConstI420Planes& src, uint8_t* dst,
                                                  int stride_dst, int width, int height);
[[nodiscard]] Fallible<void> convert_i420_to_bgra(const ConstI420Planes& src, uint8_t* dst,
                                                  int stride_dst, int width, int height);
[[nodiscard]] Fallible<void> convert_i420_to_rgba(const ConstI420Planes& src, uint8_t* dst,
                                                  int stride_dst, int width, int height);

}  // namespace brenthal
