/*
 * Finds the work area and frame that a drag is measured against, and builds the test for whether a
 * point lies on some display. A cursor on a display settles both rectangles with one lookup;
 * otherwise they come from two separate lookups based on the widget window, and both must succeed.
 */
#include "apps/desktop/src/windows/widget/docking/drag_displays.h"

#include "platform/linux/window/display_queries.h"
#include "platform/linux/window/displays.h"

namespace orvix_desktop::widget {

namespace win = orvix_linux::window;

std::optional<DragDisplay> drag_display(win::NativeWindows& native, win::NativeId widget,
                                        Point cursor) {
  if (const auto under = win::display_at_point(native, cursor.x, cursor.y)) {
    return DragDisplay{under->work, under->frame};
  }
  const std::optional<Rect> work = win::window_display_work_area(native, widget);
  const std::optional<win::PixelRect> client = native.client_rect(widget);
  if (!work || !client) return std::nullopt;
  const win::DisplayLayout layout = win::list_displays(native);
  const win::DisplayInfo* nearest = win::nearest_display(layout.displays, *client);
  if (nearest == nullptr) return std::nullopt;
  return DragDisplay{*work, layout.frame_of(*nearest)};
}

std::function<bool(Point)> display_probe(win::NativeWindows& native) {
  // The reference is captured, so `native` must outlive the returned function.
  return [&native](Point p) { return win::display_at_point(native, p.x, p.y).has_value(); };
}

}  // namespace orvix_desktop::widget
