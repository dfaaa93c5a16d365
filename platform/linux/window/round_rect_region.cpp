/*
 * Builds shapes row by row, testing pixel centres against the corner ellipses and growing the last
 * band while the span stays the same. For a box (0, 0, 11, 11) with a 4 x 4 ellipse the result is
 * (1, 0, 9, 1), (0, 1, 10, 9) and (1, 9, 9, 10).
 */
#include "platform/linux/window/round_rect_region.h"

#include <algorithm>
#include <cmath>

namespace orvix_linux::window {

std::vector<PixelRect> rect_region(std::int32_t left, std::int32_t top, std::int32_t right,
                                   std::int32_t bottom) {
  if (right <= left || bottom <= top) return {};
  return {PixelRect{left, top, right, bottom}};
}

std::vector<PixelRect> round_rect_region(std::int32_t left, std::int32_t top, std::int32_t right,
                                         std::int32_t bottom, std::int32_t ellipse_w,
                                         std::int32_t ellipse_h) {
  // Computed in 64 bits, since the difference of two extreme 32-bit edges would overflow before
  // the size check.
  const std::int64_t width = std::int64_t{right} - 1 - left;
  const std::int64_t height = std::int64_t{bottom} - 1 - top;
  if (width <= 0 || height <= 0 || width > kMaxRegionSide || height > kMaxRegionSide) return {};
  const auto w = static_cast<std::int32_t>(width);
  const auto h = static_cast<std::int32_t>(height);
  // Clamping to the side keeps each radius within half the box, so opposite corners never overlap.
  const double rx = std::clamp<std::int64_t>(std::abs(std::int64_t{ellipse_w}), 0, w) / 2.0;
  const double ry = std::clamp<std::int64_t>(std::abs(std::int64_t{ellipse_h}), 0, h) / 2.0;
  if (rx < 1 || ry < 1) return rect_region(left, top, left + w, top + h);

  std::vector<PixelRect> bands;
  for (std::int32_t row = 0; row < h; ++row) {
    const double y = row + 0.5;
    double dy = 0;
    if (y < ry) {
      dy = ry - y;
    } else if (y > h - ry) {
      dy = y - (h - ry);
    }
    const double half = rx * std::sqrt(std::max(0.0, 1.0 - (dy / ry) * (dy / ry)));
    // First column whose centre lies inside the ellipse.
    const auto inset = static_cast<std::int32_t>(std::max(0.0, std::ceil(rx - half - 0.5)));
    const std::int32_t l = left + inset;
    const std::int32_t r = left + w - inset;
    if (r <= l) continue;
    if (!bands.empty() && bands.back().left == l && bands.back().right == r &&
        bands.back().bottom == top + row) {
      bands.back().bottom = top + row + 1;
    } else {
      bands.push_back({l, top + row, r, top + row + 1});
    }
  }
  return bands;
}

}  // namespace orvix_linux::window
