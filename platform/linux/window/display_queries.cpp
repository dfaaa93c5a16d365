/*
 * Combines pixel readings from NativeWindows with the layout arithmetic of displays.cpp. The
 * logical queries first read a window or pointer, then build a fresh layout and convert through
 * it, so a monitor change between two calls is picked up. Frame insets stay in pixels and need no
 * layout.
 */
#include "platform/linux/window/display_queries.h"

namespace orvix_linux::window {

DisplayLayout list_displays(NativeWindows& native) {
  const auto monitors = native.monitors();
  return layout_displays(monitors);
}

Rect window_logical_bounds(NativeWindows& native, NativeId id) {
  const auto client = native.client_rect(id);
  if (!client) return {};
  return pixels_to_logical_rect(list_displays(native), *client, /*exact=*/true);
}

std::optional<Rect> window_display_work_area(NativeWindows& native, NativeId id) {
  const auto client = native.client_rect(id);
  if (!client) return std::nullopt;
  const auto layout = list_displays(native);
  const DisplayInfo* d = nearest_display(layout.displays, *client);
  if (!d) return std::nullopt;
  // `d` points into layout.displays, so the layout has to be a local that outlives it.
  return layout.work_area_of(*d);
}

std::pair<double, double> cursor_position_logical(NativeWindows& native) {
  const PixelPoint p = native.cursor_position().value_or(PixelPoint{0, 0});
  return pixel_to_logical_point(list_displays(native), p);
}

std::optional<DisplayArea> display_at_point(NativeWindows& native, double x, double y) {
  return display_area_at(list_displays(native), x, y);
}

FrameInsets window_frame_insets(NativeWindows& native, NativeId id) {
  const auto outer = native.outer_rect(id);
  const auto client = native.client_rect(id);
  // Both rectangles are needed; one failed reading makes all insets zero.
  if (!outer || !client) return {};
  return insets_between(*outer, *client);
}

}  // namespace orvix_linux::window
