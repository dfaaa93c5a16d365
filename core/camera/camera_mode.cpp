/*
 * Picks a camera mode by giving each one a sort key and keeping the smallest in a single pass. The
 * key is a tuple compared from left to right, so a later part counts only when all earlier parts
 * tie. Nothing is kept between calls.
 */
#include "core/camera/camera_mode.h"

#include <cmath>
#include <limits>
#include <tuple>

namespace orvix_core::camera {
namespace {

std::uint8_t rank_of(PixelFormat format) {
  switch (format) {
    case PixelFormat::Nv12:
      return 0;
    case PixelFormat::Yuyv:
      return 1;
    case PixelFormat::Mjpeg:
      return 2;
    case PixelFormat::I420:
    case PixelFormat::Other:
      return 3;
  }
  return 3;
}

// |fps - 30| x 100 as an unsigned number: NaN and negatives become 0, too large saturates.
std::uint64_t distance_of(double fps) {
  const double d = std::fabs(fps - 30.0) * 100.0;
  if (!(d > 0)) return 0;
  // As a double the literal rounds to 2^64, so anything the cast below could not represent is
  // caught here.
  if (d >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(d);
}

// False sorts before true, so fast and large modes lead. The complement reverses small areas:
// 640x480 (307200) beats 320x240 (76800), while 1280x720 beats 1920x1080.
auto key_of(const CameraMode& m) {
  const bool slow = m.fps < 24.0;
  const bool small = m.width < 1280 || m.height < 720;
  const std::uint64_t area = static_cast<std::uint64_t>(m.width) * m.height;
  return std::make_tuple(slow, small, small ? ~area : area, rank_of(m.format), distance_of(m.fps));
}

}  // namespace

std::string_view pixel_format_name(PixelFormat format) {
  switch (format) {
    case PixelFormat::Nv12:
      return "NV12";
    case PixelFormat::Yuyv:
      return "YUYV";
    case PixelFormat::Mjpeg:
      return "MJPG";
    case PixelFormat::I420:
      return "I420";
    case PixelFormat::Other:
      return "other";
  }
  return "other";
}

std::optional<std::size_t> choose_camera_mode(std::span<const CameraMode> modes) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    if (!best || key_of(modes[i]) < key_of(modes[*best])) best = i;
  }
  return best;
}

}  // namespace orvix_core::camera
