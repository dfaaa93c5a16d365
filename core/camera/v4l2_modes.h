// What a V4L2 camera offers, read through its VIDIOC_ENUM_* answers, and the texts of its
// errors.
//
// The ioctl is passed in, so that recorded answers of a real camera can stand in for one.
// Pure apart from that call: any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/camera/camera_mode.h"

namespace orvix_core::camera {

// One ioctl on the device: 0 on success, else -1 with the error number in `*error`.
using V4l2Ioctl = std::function<int(unsigned long request, void* arg, int* error)>;

struct V4l2Mode {
  CameraMode mode;
  std::uint32_t fourcc = 0;
  // The frame interval to ask for (seconds = numerator / denominator); 0/0 when unknown.
  std::uint32_t interval_numerator = 0;
  std::uint32_t interval_denominator = 0;
};

// Bounds on what one device may list, whatever it answers.
inline constexpr std::uint32_t kMaxV4l2Formats = 64;
inline constexpr std::uint32_t kMaxV4l2Sizes = 64;
inline constexpr std::uint32_t kMaxV4l2Intervals = 32;
inline constexpr std::size_t kMaxV4l2Modes = 1000;

[[nodiscard]] PixelFormat pixel_format_of_fourcc(std::uint32_t fourcc);

// Every (pixel format, size, frame rate) of the device's capture queue that the capture can
// convert (NV12, YUYV, motion JPEG, I420), in the device's order.
// Stepwise sizes give their smallest and largest size (and 1280 x 720 when it lies on the
// steps); stepwise intervals give the fastest rate. Sizes outside 2 to 16,384 are left out.
[[nodiscard]] std::vector<V4l2Mode> list_v4l2_modes(const V4l2Ioctl& ioctl);

// The user's sentence for a device error: access refused, device busy and device gone have
// their own; any other is "<context>: <system message>".
[[nodiscard]] std::string describe_v4l2_error(int error, std::string_view context);

}  // namespace orvix_core::camera
