// Display and window queries in logical coordinates, each enumerating the monitors afresh.
// Main thread only; failures of the window system give the documented neutral results.
#pragma once

#include <optional>
#include <utility>

#include "platform/linux/window/displays.h"
#include "platform/linux/window/native_windows.h"

namespace orvix_linux::window {

[[nodiscard]] DisplayLayout list_displays(NativeWindows& native);

// The window's client area in logical units, chosen so that placing it again lands on the same
// pixels; the zero Rect when it cannot be measured or there is no display.
[[nodiscard]] Rect window_logical_bounds(NativeWindows& native, NativeId id);

// The logical work area of the display nearest the window.
[[nodiscard]] std::optional<Rect> window_display_work_area(NativeWindows& native, NativeId id);

// The pointer in logical units; a pointer that cannot be read counts as pixel (0, 0).
[[nodiscard]] std::pair<double, double> cursor_position_logical(NativeWindows& native);

// Work area and frame of the first display whose logical frame holds the point.
[[nodiscard]] std::optional<DisplayArea> display_at_point(NativeWindows& native, double x,
                                                          double y);

// All zero when the window cannot be measured.
[[nodiscard]] FrameInsets window_frame_insets(NativeWindows& native, NativeId id);

}  // namespace orvix_linux::window
