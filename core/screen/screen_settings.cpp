/*
 * Turns the requested rate and motion flag into encoder limits, and computes the size to which a
 * frame is scaled.
 */
#include "core/screen/screen_settings.h"

namespace orvix_core::screen {

ScreenSettings screen_settings(std::uint32_t frame_rate, bool motion) {
  ScreenSettings s;
  s.max_width = motion ? 1920 : 2560;
  if (motion) {
    s.max_bitrate = frame_rate > 30 ? 6'000'000 : 4'000'000;
  } else {
    s.max_bitrate = frame_rate < 6 ? 1'500'000 : 3'000'000;
  }
  s.max_framerate = static_cast<double>(frame_rate);
  s.maintain_framerate = motion;
  return s;
}

std::pair<int, int> screen_frame_size(int width, int height, std::uint32_t max_width) {
  // Also lets a width of 0 or less through unchanged, which keeps it from the unsigned comparison
  // and the division below.
  if (width <= 0 || static_cast<std::uint32_t>(width) <= max_width) return {width, height};
  // 3440x1440 with a limit of 2560 gives a height of 1071, then 1070; 64 bits hold the product.
  const std::int64_t new_width = static_cast<std::int64_t>(max_width) & ~std::int64_t{1};
  const std::int64_t new_height =
      (static_cast<std::int64_t>(height) * new_width / width) & ~std::int64_t{1};
  return {static_cast<int>(new_width), static_cast<int>(new_height)};
}

}  // namespace orvix_core::screen
