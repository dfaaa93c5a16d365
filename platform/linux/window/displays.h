// Displays in logical coordinates: the monitor layout and the conversions between logical
// rectangles and native pixels. Pure functions over one enumeration; nothing is cached, so a
// change of monitors or scale shows at the next query.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/linux/window/geometry.h"
#include "platform/linux/window/native_windows.h"

namespace orvix_linux::window {

// Rounds to the nearest integer, halves away from zero, saturating at the i32 range; NaN is 0.
[[nodiscard]] std::int32_t to_i32(double v);

// Lays the monitors out in logical units. The primary is the first monitor at (0, 0) (else the
// first one); the others are placed by the edges they share with placed ones, and a monitor
// that touches none at its pixel origin divided by the primary's scale.
[[nodiscard]] DisplayLayout layout_displays(std::span<const NativeMonitor> monitors);

// The display nearest a pixel rectangle's centre; the earlier one wins ties. Null without any.
[[nodiscard]] const DisplayInfo* nearest_display(const std::vector<DisplayInfo>& displays,
                                                 const PixelRect& r);

// The pixels of a logical rectangle on the display whose frame is nearest its centre.
[[nodiscard]] PixelRect logical_to_physical_rect(const DisplayLayout& layout, const Rect& r);

// A client area's pixels in logical units. With `exact`, the rounding candidates of each value
// are searched for one that converts back to exactly these pixels.
[[nodiscard]] Rect pixels_to_logical_rect(const DisplayLayout& layout, const PixelRect& client,
                                          bool exact);

// A pixel in logical units, on the display nearest it; (0, 0) without displays.
[[nodiscard]] std::pair<double, double> pixel_to_logical_point(const DisplayLayout& layout,
                                                               PixelPoint p);

// Work area and frame of a display, logical.
struct DisplayArea {
  Rect work;
  Rect frame;
  friend bool operator==(const DisplayArea&, const DisplayArea&) = default;
};

// The first display whose frame holds the point, edges included. NaN matches nothing.
[[nodiscard]] std::optional<DisplayArea> display_area_at(const DisplayLayout& layout, double x,
                                                         double y);

[[nodiscard]] FrameInsets insets_between(const PixelRect& outer, const PixelRect& client);

}  // namespace orvix_linux::window
