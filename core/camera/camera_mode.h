// The modes a camera offers and the choice among them.
//
// Pure values and a pure function: any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace orvix_core::camera {

// Pixel layouts a camera delivers that the capture converts; the rank orders them in the
// choice (cheapest conversion first).
enum class PixelFormat : std::uint8_t { Nv12 = 0, Yuyv = 1, Mjpeg = 2, I420 = 3, Other = 4 };

[[nodiscard]] std::string_view pixel_format_name(PixelFormat format);

struct CameraMode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double fps = 0;  // 0 when the device does not say
  PixelFormat format = PixelFormat::Other;
  friend bool operator==(const CameraMode&, const CameraMode&) = default;
};

// The mode to open: a frame rate of at least 24 first, then at least 1280 x 720, then the
// smallest adequate area (or the largest small one), then the cheapest pixel layout, then the
// rate nearest 30. Ties keep the earliest mode. None for an empty list.
[[nodiscard]] std::optional<std::size_t> choose_camera_mode(std::span<const CameraMode> modes);

}  // namespace orvix_core::camera
