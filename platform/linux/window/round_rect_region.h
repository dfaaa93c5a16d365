// Window shapes as lists of pixel rectangles: a plain rectangle, or a rectangle with elliptic
// corners (the shape of the classic rounded-rectangle region: right and bottom are given one
// pixel beyond the last covered column and row).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/linux/window/geometry.h"

namespace orvix_linux::window {

// The largest side a shape is built for; bigger asks make no shape.
inline constexpr std::int32_t kMaxRegionSide = 1 << 15;

// [left, right) x [top, bottom); empty when the box is empty.
[[nodiscard]] std::vector<PixelRect> rect_region(std::int32_t left, std::int32_t top,
                                                 std::int32_t right, std::int32_t bottom);

// Covers [left, right - 1) x [top, bottom - 1) with each corner cut by a quarter ellipse of
// width `ellipse_w` and height `ellipse_h` (clamped to the box). Pixels whose centre lies inside
// the ellipse are covered. Rows with the same span are merged into one band, top to bottom.
// Empty when the box is empty or a side exceeds kMaxRegionSide.
[[nodiscard]] std::vector<PixelRect> round_rect_region(std::int32_t left, std::int32_t top,
                                                       std::int32_t right, std::int32_t bottom,
                                                       std::int32_t ellipse_w,
                                                       std::int32_t ellipse_h);

}  // namespace orvix_linux::window
