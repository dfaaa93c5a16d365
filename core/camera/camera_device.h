// The camera seam: one opened video capture device, as the capture thread drives it.
//
//   auto device = open();                         // CameraOpener: V4L2, synthetic or a fake
//   auto modes = device->modes();
//   auto format = device->start(modes[*choose_camera_mode(modes)]);
//   while (!stop) { auto frame = device->read(); ... }   // blocks until a frame or a pause
//
// `V4l2Camera` (v4l2_camera.h) reads /dev/video*; `SyntheticCamera` (synthetic_camera.h) paints
// a moving test picture. Owned by the capture thread, which calls everything but `interrupt`;
// `interrupt` may come from any thread, at any time, to end a read that is stuck.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/camera/camera_mode.h"

namespace orvix_core::camera {

// The geometry of delivered frames.
struct FrameFormat {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;  // bytes of one row of the first plane
  PixelFormat format = PixelFormat::Other;
  friend bool operator==(const FrameFormat&, const FrameFormat&) = default;
};

// One delivered frame; its bytes stay valid until the next read.
struct CapturedFrame {
  std::span<const std::uint8_t> bytes;
  FrameFormat format;
};

class CameraDevice {
 public:
  virtual ~CameraDevice() = default;
  // A name for the log ("?" when the device has none).
  [[nodiscard]] virtual std::string name() const = 0;
  [[nodiscard]] virtual std::vector<CameraMode> modes() = 0;
  // Sets `mode` and starts streaming; gives the format frames will come in.
  [[nodiscard]] virtual std::expected<FrameFormat, std::string> start(const CameraMode& mode) = 0;
  // Waits for the next frame. Nothing (and no error) when the wait ended without a frame: a
  // pause of the device or an `interrupt`; the caller checks its stop flag and reads again.
  [[nodiscard]] virtual std::expected<std::optional<CapturedFrame>, std::string> read() = 0;
  // Any thread: makes a blocked read return soon, and every later read return at once.
  virtual void interrupt() = 0;
};

// Opens the camera to use, or says why there is none.
using CameraOpener = std::function<std::expected<std::unique_ptr<CameraDevice>, std::string>()>;
// Opens the camera at a chosen /dev/video* path (none: the system's first), or says why not.
using CameraOpenerFor = std::function<std::expected<std::unique_ptr<CameraDevice>, std::string>(
    const std::optional<std::string>& chosen)>;

}  // namespace orvix_core::camera
