// A camera of one colour for tests: 320 x 180 I420 frames of a fixed Y, U and V at 30 frames a
// second, so that whoever receives its frames can tell it from another. Like a real camera it
// may take a while to deliver its first picture (`warm_up`).
//
//   deps.open_camera = [](const std::optional<std::string>& chosen) {
//     return std::make_unique<ColourCamera>(chosen == "/dev/video2" ? kBlue : kRed);
//   };
//
// Owned by the capture thread; `interrupt` from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/camera/camera_device.h"

namespace orvix_core::camera::testing {

struct Colour {
  std::uint8_t y, u, v;
};
inline constexpr Colour kRed{81, 90, 240};
inline constexpr Colour kBlue{41, 240, 110};

class ColourCamera final : public CameraDevice {
 public:
  static constexpr std::uint32_t kWidth = 320;
  static constexpr std::uint32_t kHeight = 180;

  explicit ColourCamera(Colour colour, std::chrono::milliseconds warm_up = {})
      : warm_up_(warm_up), picture_(kWidth * kHeight * 3 / 2) {
    const std::size_t luma = kWidth * kHeight;
    const std::size_t chroma = luma / 4;
    std::fill_n(picture_.begin(), luma, colour.y);
    std::fill_n(picture_.begin() + luma, chroma, colour.u);
    std::fill_n(picture_.begin() + luma + chroma, chroma, colour.v);
  }

  std::string name() const override { return "colour camera"; }
  std::vector<CameraMode> modes() override { return {{kWidth, kHeight, 30.0, PixelFormat::I420}}; }
  std::expected<FrameFormat, std::string> start(const CameraMode& mode) override {
    next_ = std::chrono::steady_clock::now() + warm_up_;
    return FrameFormat{mode.width, mode.height, mode.width, PixelFormat::I420};
  }
  std::expected<std::optional<CapturedFrame>, std::string> read() override {
    std::unique_lock lock(mutex_);
    if (woken_.wait_until(lock, next_, [this] { return interrupted_; })) return std::nullopt;
    next_ += std::chrono::milliseconds(33);
    return CapturedFrame{picture_, {kWidth, kHeight, kWidth, PixelFormat::I420}};
  }
  void interrupt() override {
    {
      std::lock_guard lock(mutex_);
      interrupted_ = true;
    }
    woken_.notify_all();
  }

 private:
  const std::chrono::milliseconds warm_up_;
  std::vector<std::uint8_t> picture_;
  std::chrono::steady_clock::time_point next_{};
  std::mutex mutex_;
  std::condition_variable woken_;
  bool interrupted_ = false;  // guarded by mutex_
};

}  // namespace orvix_core::camera::testing
