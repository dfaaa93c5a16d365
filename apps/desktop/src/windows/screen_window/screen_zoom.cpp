#include "apps/desktop/src/windows/screen_window/screen_zoom.h"

#include <algorithm>
#include <cmath>

namespace orvix_desktop::screen_window {

float clamp_screen_width(float width) {
  // A width that is not a number stays at the smallest size rather than spreading NaN into the
  // window's geometry.
  if (std::isnan(width)) return kMinScreenWidth;
  return std::clamp(width, kMinScreenWidth, kMaxScreenWidth);
}

float knob_drag_width(float x, float y) {
  const float by_x = x + 16;
  const float by_y = (y + 16) * 16 / 9;
  return clamp_screen_width(std::isnan(by_y) ? by_x : std::max(by_x, by_y));
}

float wheel_zoom_width(float width, float dy) { return clamp_screen_width(width - 2 * dy); }

float pinch_zoom_width(float width, float delta) { return clamp_screen_width((1 + delta) * width); }

std::optional<float> width_change(float current, float candidate) {
  if (std::abs(candidate - current) < kMinWidthChange) return std::nullopt;
  return candidate;
}

}  // namespace orvix_desktop::screen_window
