// The displays a widget drag works with, read from the window system: the work area and frame
// under the cursor (or, off every display, those of the widget window's own display), and the
// probe that tells whether another display continues the desktop beyond an edge.
//
// Main thread; each call enumerates the monitors afresh, so a change shows at the next tick.
#pragma once

#include <functional>
#include <optional>

#include "apps/desktop/src/windows/widget/capsule/capsule_model.h"
#include "platform/linux/window/native_windows.h"

namespace orvix_desktop::widget {

struct DragDisplay {
  Rect work;
  Rect frame;
};

// The display under `cursor`; else the work area of the widget window's display with the frame
// of the display nearest its client area. None when neither can be found (no zone then).
[[nodiscard]] std::optional<DragDisplay> drag_display(orvix_linux::window::NativeWindows& native,
                                                      orvix_linux::window::NativeId widget,
                                                      Point cursor);

// Whether some display's frame holds the point. Borrows `native`.
[[nodiscard]] std::function<bool(Point)> display_probe(orvix_linux::window::NativeWindows& native);

}  // namespace orvix_desktop::widget
