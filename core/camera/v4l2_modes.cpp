/*
 * Turns a device's enumeration answers into a flat list of modes and its error numbers into
 * sentences. Three nested loops ask for formats, then the sizes of each format, then the intervals
 * of each size. Each loop counts an index up until the device refuses or a bound is reached, so
 * even a device that never refuses cannot keep it running.
 */
#include "core/camera/v4l2_modes.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>

#include "core/camera/camera_frame.h"

namespace orvix_core::camera {
namespace {

bool side_ok(std::uint32_t side) { return side >= 2 && side <= kMaxFrameSide; }

struct Size {
  std::uint32_t width;
  std::uint32_t height;
};

// A refusal at index 0 gives an empty list, and the format then adds no modes.
std::vector<Size> sizes_of(const V4l2Ioctl& ioctl, std::uint32_t fourcc) {
  std::vector<Size> sizes;
  for (std::uint32_t index = 0; index < kMaxV4l2Sizes; ++index) {
    v4l2_frmsizeenum size{};
    size.index = index;
    size.pixel_format = fourcc;
    int error = 0;
    if (ioctl(VIDIOC_ENUM_FRAMESIZES, &size, &error) != 0) break;
    if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
      sizes.push_back({size.discrete.width, size.discrete.height});
      continue;
    }
    // Continuous sizes come through here too, as V4L2 reports them in the same fields.
    const auto& s = size.stepwise;
    sizes.push_back({s.min_width, s.min_height});
    const auto on_steps = [](std::uint32_t v, std::uint32_t min, std::uint32_t max,
                             std::uint32_t step) {
      // Step 0 is let through before the remainder, which would divide by zero. With a minimum
      // height of 120 and step 16, 720 is off the steps: 600 % 16 = 8.
      return v >= min && v <= max && (step == 0 || (v - min) % step == 0);
    };
    if (on_steps(1280, s.min_width, s.max_width, s.step_width) &&
        on_steps(720, s.min_height, s.max_height, s.step_height)) {
      sizes.push_back({1280, 720});
    }
    sizes.push_back({s.max_width, s.max_height});
    break;  // a stepwise answer is the only one
  }
  return sizes;
}

struct Interval {
  std::uint32_t numerator;
  std::uint32_t denominator;
};

std::vector<Interval> intervals_of(const V4l2Ioctl& ioctl, std::uint32_t fourcc, Size size) {
  std::vector<Interval> intervals;
  for (std::uint32_t index = 0; index < kMaxV4l2Intervals; ++index) {
    v4l2_frmivalenum interval{};
    interval.index = index;
    interval.pixel_format = fourcc;
    interval.width = size.width;
    interval.height = size.height;
    int error = 0;
    if (ioctl(VIDIOC_ENUM_FRAMEINTERVALS, &interval, &error) != 0) break;
    if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
      intervals.push_back({interval.discrete.numerator, interval.discrete.denominator});
      continue;
    }
    // The shortest interval is the highest rate: 1/30 s rather than 1/5 s.
    intervals.push_back({interval.stepwise.min.numerator, interval.stepwise.min.denominator});
    break;
  }
  return intervals;
}

}  // namespace

PixelFormat pixel_format_of_fourcc(std::uint32_t fourcc) {
  switch (fourcc) {
    case V4L2_PIX_FMT_NV12:
      return PixelFormat::Nv12;
    case V4L2_PIX_FMT_YUYV:
      return PixelFormat::Yuyv;
    case V4L2_PIX_FMT_MJPEG:
    // Two fourccs share one pixel format, which is why each mode also keeps its own fourcc for the
    // device.
    case V4L2_PIX_FMT_JPEG:
      return PixelFormat::Mjpeg;
    case V4L2_PIX_FMT_YUV420:
      return PixelFormat::I420;
    default:
      return PixelFormat::Other;
  }
}

std::vector<V4l2Mode> list_v4l2_modes(const V4l2Ioctl& ioctl) {
  std::vector<V4l2Mode> modes;
  for (std::uint32_t index = 0; index < kMaxV4l2Formats; ++index) {
    v4l2_fmtdesc format{};
    format.index = index;
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    int error = 0;
    if (ioctl(VIDIOC_ENUM_FMT, &format, &error) != 0) break;
    const PixelFormat pixels = pixel_format_of_fourcc(format.pixelformat);
    if (pixels == PixelFormat::Other) continue;  // no conversion for it here
    for (const Size size : sizes_of(ioctl, format.pixelformat)) {
      if (!side_ok(size.width) || !side_ok(size.height)) continue;
      auto intervals = intervals_of(ioctl, format.pixelformat, size);
      // A size without known intervals is kept, with a rate of 0; the camera's start then leaves
      // the device's rate alone.
      if (intervals.empty()) intervals.push_back({0, 0});
      for (const Interval interval : intervals) {
        // The three bounds together would still allow 64 * 64 * 32 = 131,072 modes, so the total
        // is capped as well and the list found so far returned.
        if (modes.size() >= kMaxV4l2Modes) return modes;
        // The rate is the interval turned over: 1/30 gives 30.0 and 1001/30000 about 29.97. A zero
        // numerator would divide by zero.
        const double fps = interval.numerator == 0
                               ? 0.0
                               : static_cast<double>(interval.denominator) / interval.numerator;
        modes.push_back({{size.width, size.height, fps, pixels},
                         format.pixelformat,
                         interval.numerator,
                         interval.denominator});
      }
    }
  }
  return modes;
}

// `context` appears only in the default sentence; the named errors read the same whichever step
// failed.
std::string describe_v4l2_error(int error, std::string_view context) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "camera access is off. Allow Orvix to use the camera in your system settings";
    case EBUSY:
      return "the camera is in use by another app";
    case ENODEV:
    case ENXIO:
      return "the camera was disconnected";
    default:
      return std::string(context) + ": " + std::strerror(error);
  }
}

}  // namespace orvix_core::camera
