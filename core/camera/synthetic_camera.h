// A camera without hardware: 1280 x 720 I420 at 30 frames per second, a grey ramp that moves up
// 4 rows a frame under eight horizontal colour bands that shift one band every 30 frames.
// Chosen when ORVIX_FAKE_CAMERA (or YANTCALL_FAKE_CAMERA) is set, with any value; tests and
// machines without a camera use it.
//
// Frames are paced on absolute 1/30 s deadlines from the first read, so a late frame is
// followed by frames without a pause until the schedule is met again. Owned by the capture
// thread; `interrupt` may come from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "core/camera/camera_device.h"
#include "platform/sequence/run_on.h"

namespace orvix_core::camera {

inline constexpr std::uint32_t kSyntheticWidth = 1280;
inline constexpr std::uint32_t kSyntheticHeight = 720;

// The synthetic picture's chroma of chroma row `row` in frame `n`: (U, V).
[[nodiscard]] std::pair<std::uint8_t, std::uint8_t> synthetic_chroma(std::uint64_t n,
                                                                     std::uint32_t row);
// Its luma of row `row` in frame `n`.
[[nodiscard]] std::uint8_t synthetic_luma(std::uint64_t n, std::uint32_t row);

// True when the environment asks for the synthetic camera.
[[nodiscard]] bool synthetic_camera_wanted();

class SyntheticCamera final : public CameraDevice {
 public:
  SyntheticCamera();

  std::string name() const override { return "synthetic camera"; }
  std::vector<CameraMode> modes() override;
  std::expected<FrameFormat, std::string> start(const CameraMode& mode) override;
  std::expected<std::optional<CapturedFrame>, std::string> read() override;
  void interrupt() override;

 private:
  void paint(std::uint64_t n);

  std::vector<std::uint8_t> picture_;
  std::uint64_t frame_ = 0;
  std::chrono::steady_clock::time_point origin_{};
  std::mutex mutex_;
  std::condition_variable woken_;
  bool interrupted_ = false;  // guarded by mutex_
  [[no_unique_address]] orvix_sequence::ThreadChecker owner_;  // the capture thread
};

}  // namespace orvix_core::camera
