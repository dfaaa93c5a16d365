/*
 * Hands each conversion to one libyuv call and turns libyuv's integer status into a Fallible.
 * Conversions into I420 call libyuv directly, because their source layouts differ, while those out
 * of I420 go through one shared helper that takes the libyuv function as a pointer. Planes,
 * strides and sizes are passed on as given and no pixel memory is allocated here, so the caller
 * must supply buffers large enough for the picture. Only motion JPEG has steps before the call,
 * since its decoding library has to be loaded first.
 */
#include "brenthal/src/video/video_conversions.h"

#include <string>

#include "libyuv/convert.h"
#include "libyuv/convert_argb.h"
#include "libyuv/convert_from.h"
#include "libyuv/convert_from_argb.h"
#include "loaders/jpeg/jpeg_library.h"

namespace brenthal {
namespace {

Fallible<void> result_of(int code) {
  if (code == 0) return {};
  return std::unexpected("libyuv error: " + std::to_string(code));
}

using FromI420 = int (*)(const uint8_t*, int, const uint8_t*, int, const uint8_t*, int, uint8_t*,
                         int, int, int);

// Works because the libyuv functions passed in share the FromI420 signature and differ only in the
// byte order they write. A conversion with other parameters does not fit the pointer type and
// needs a call of its own.
Fallible<void> from_i420(FromI420 convert, const ConstI420Planes& src, uint8_t* dst, int stride_dst,
                         int width, int height) {
  return result_of(convert(src.y, src.stride_y, src.u, src.stride_u, src.v, src.stride_v, dst,
                           stride_dst, width, height));
}

}  // namespace

Fallible<void> convert_argb_to_i420(const uint8_t* argb, int stride_argb, const I420Planes& dst,
                                    int width, int height) {
  return result_of(libyuv::ARGBToI420(argb, stride_argb, dst.y, dst.stride_y, dst.u, dst.stride_u,
                                      dst.v, dst.stride_v, width, height));
}

Fallible<void> convert_nv12_to_i420(const uint8_t* y, int stride_y, const uint8_t* uv,
                                    int stride_uv, const I420Planes& dst, int width, int height) {
  return result_of(libyuv::NV12ToI420(y, stride_y, uv, stride_uv, dst.y, dst.stride_y, dst.u,
                                      dst.stride_u, dst.v, dst.stride_v, width, height));
}

Fallible<void> convert_yuy2_to_i420(const uint8_t* yuy2, int stride_yuy2, const I420Planes& dst,
                                    int width, int height) {
  return result_of(libyuv::YUY2ToI420(yuy2, stride_yuy2, dst.y, dst.stride_y, dst.u, dst.stride_u,
                                      dst.v, dst.stride_v, width, height));
}

Fallible<void> convert_mjpeg_to_i420(std::span<const uint8_t> jpeg, const I420Planes& dst,
                                     int width, int height) {
  // An empty span may hold a null pointer, so it is refused before the library is opened, with the
  // text "libyuv error: -1" that other invalid arguments get.
  if (jpeg.empty()) return result_of(-1);
  // libyuv decodes through libjpeg, opened here the first time: without it nothing is decoded.
  if (const auto& missing = orvix_jpeg::library().load_error()) return std::unexpected(*missing);
  // The size goes in twice, as source size and as destination size, so nothing is cropped. libyuv
  // compares the source size with the JPEG header and fails on a mismatch instead of scaling.
  return result_of(libyuv::MJPGToI420(jpeg.data(), jpeg.size(), dst.y, dst.stride_y, dst.u,
                                      dst.stride_u, dst.v, dst.stride_v, width, height, width,
                                      height));
}

Fallible<void> convert_i420_to_argb(const ConstI420Planes& src, uint8_t* dst, int stride_dst,
                                    int width, int height) {
  return from_i420(&libyuv::I420ToARGB, src, dst, stride_dst, width, height);
}
Fallible<void> convert_i420_to_abgr(const ConstI420Planes& src, uint8_t* dst, int stride_dst,
                                    int width, int height) {
  return from_i420(&libyuv::I420ToABGR, src, dst, stride_dst, width, height);
}
Fallible<void> convert_i420_to_bgra(const ConstI420Planes& src, uint8_t* dst, int stride_dst,
                                    int width, int height) {
  return from_i420(&libyuv::I420ToBGRA, src, dst, stride_dst, width, height);
}
Fallible<void> convert_i420_to_rgba(const ConstI420Planes& src, uint8_t* dst, int stride_dst,
                                    int width, int height) {
  return from_i420(&libyuv::I420ToRGBA, src, dst, stride_dst, width, height);
}

}  // namespace brenthal
