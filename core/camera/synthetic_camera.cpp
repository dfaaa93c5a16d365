/*
 * Paints a moving test picture and hands it out at a steady pace. The capture thread calls read,
 * which waits for the frame's deadline, paints into one reused buffer and counts on. An interrupt
 * from another thread ends that wait and every later read, as nothing clears its flag.
 */
#include "core/camera/synthetic_camera.h"

#include <cstdlib>
#include <cstring>

namespace orvix_core::camera {
namespace {

constexpr std::chrono::nanoseconds kFrameInterval{33'333'333};
constexpr FrameFormat kFormat{kSyntheticWidth, kSyntheticHeight, kSyntheticWidth,
                              PixelFormat::I420};

}  // namespace

std::pair<std::uint8_t, std::uint8_t> synthetic_chroma(std::uint64_t n, std::uint32_t row) {
  // Eight bands of 45 chroma rows cycle through four colours. Frame 30, row 50 gives 1 + 1 = 2, so
  // U is 104 + 48 = 152 and V is 176 - 48 = 128.
  const std::uint64_t band = (n / 30 + row / 45) % 4;
  return {static_cast<std::uint8_t>(104 + 24 * band), static_cast<std::uint8_t>(176 - 24 * band)};
}

std::uint8_t synthetic_luma(std::uint64_t n, std::uint32_t row) {
  return static_cast<std::uint8_t>(((4 * n + row) / 3) % 256);
}

bool synthetic_camera_wanted() {
  return std::getenv("ORVIX_FAKE_CAMERA") != nullptr ||
         std::getenv("YANTCALL_FAKE_CAMERA") != nullptr;
}

SyntheticCamera::SyntheticCamera()
    : picture_(static_cast<std::size_t>(kSyntheticWidth) * kSyntheticHeight * 3 / 2) {}

std::vector<CameraMode> SyntheticCamera::modes() {
  ORVIX_DCHECK_RUN_ON(owner_);
  return {{kSyntheticWidth, kSyntheticHeight, 30.0, PixelFormat::I420}};
}

std::expected<FrameFormat, std::string> SyntheticCamera::start(const CameraMode&) {
  ORVIX_DCHECK_RUN_ON(owner_);
  return kFormat;
}

std::expected<std::optional<CapturedFrame>, std::string> SyntheticCamera::read() {
  ORVIX_DCHECK_RUN_ON(owner_);
  {
    std::unique_lock lock(mutex_);
    if (frame_ == 0) {
      origin_ = std::chrono::steady_clock::now();
    } else {
      // The deadline counts from origin_, not from the previous frame, so delays do not add up:
      // frame 3 is due 99,999,999 ns after the first. The predicate also catches an interrupt that
      // came before the wait.
      woken_.wait_until(lock, origin_ + kFrameInterval * frame_, [this] { return interrupted_; });
    }
    if (interrupted_) return std::nullopt;
  }
  paint(frame_);
  ++frame_;
  return CapturedFrame{picture_, kFormat};
}

void SyntheticCamera::interrupt() {
  {
    // Taking the mutex keeps the flag from changing between the reader's check and its sleep,
    // where the notification would be lost.
    std::lock_guard lock(mutex_);
    interrupted_ = true;
  }
  woken_.notify_all();
}

void SyntheticCamera::paint(std::uint64_t n) {
  std::uint8_t* y = picture_.data();
  for (std::uint32_t row = 0; row < kSyntheticHeight; ++row) {
    std::memset(y + static_cast<std::size_t>(row) * kSyntheticWidth, synthetic_luma(n, row),
                kSyntheticWidth);
  }
  constexpr std::uint32_t kChromaWidth = kSyntheticWidth / 2;
  constexpr std::uint32_t kChromaHeight = kSyntheticHeight / 2;
  std::uint8_t* u = y + static_cast<std::size_t>(kSyntheticWidth) * kSyntheticHeight;
  std::uint8_t* v = u + static_cast<std::size_t>(kChromaWidth) * kChromaHeight;
  for (std::uint32_t row = 0; row < kChromaHeight; ++row) {
    const auto [cu, cv] = synthetic_chroma(n, row);
    std::memset(u + static_cast<std::size_t>(row) * kChromaWidth, cu, kChromaWidth);
    std::memset(v + static_cast<std::size_t>(row) * kChromaWidth, cv, kChromaWidth);
  }
}

}  // namespace orvix_core::camera
