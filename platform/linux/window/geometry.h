// Geometry of the window layer: logical rectangles over all monitors and the native pixel
// rectangles of the X server.
//
// Logical units are native pixels divided by the monitor's scale. Logical x grows to the right
// from the primary monitor's left edge; logical y grows upward from the primary monitor's bottom
// edge. Native rectangles have y growing downward and exclusive right and bottom edges.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

namespace orvix_linux::window {

// A logical rectangle: (x, y) is its bottom-left corner, y upward.
struct Rect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Native pixels on the desktop, y downward; right and bottom are exclusive.
struct PixelRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  [[nodiscard]] std::int32_t width() const { return right - left; }
  [[nodiscard]] std::int32_t height() const { return bottom - top; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct PixelPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

// Pixels between a window's outer rectangle and its client area on screen.
struct FrameInsets {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const FrameInsets&, const FrameInsets&) = default;
};

// One monitor, as laid out in logical units.
struct DisplayInfo {
  PixelRect monitor;
  PixelRect work;  // the monitor less panels and docks
  // Logical position of the monitor's top-left corner, measured right and downward from the
  // primary monitor's top-left corner.
  double origin_x = 0;
  double origin_y = 0;
  double scale = 1.0;  // effective DPI / 96
  friend bool operator==(const DisplayInfo&, const DisplayInfo&) = default;
};

// One enumeration of the monitors, in the order the X server reports them (which decides ties).
struct DisplayLayout {
  std::vector<DisplayInfo> displays;
  double primary_height = 0;  // logical height of the primary monitor; 0 without monitors

  // Public frame and work area of a display, in logical units with y upward.
  [[nodiscard]] Rect frame_of(const DisplayInfo& d) const;
  [[nodiscard]] Rect work_area_of(const DisplayInfo& d) const;
};

inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "Rect(" << r.x << ", " << r.y << ", " << r.w << " x " << r.h << ")";
}
inline std::ostream& operator<<(std::ostream& os, const PixelRect& r) {
  return os << "PixelRect(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom
            << ")";
}

}  // namespace orvix_linux::window
