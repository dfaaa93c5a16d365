/*
 * Builds a transparent, absolutely placed layer that fills its parent and turns raw mouse events
 * into the two callbacks of a drag. It keeps no drag state.
 */
#include "apps/desktop/src/ui/drag_capture.h"

#include <utility>

namespace orvix_desktop::ui {

kit::Element drag_capture(
    std::function<void(kit::Window&, kit::App&, kit::Point at, bool held)> moved,
    std::function<void(kit::Window&, kit::App&)> released) {
  // Copied into both release listeners below, so each owns its own `released`.
  auto up = [released = std::move(released)](const kit::MouseUpEvent&, kit::Window& w,
                                             kit::App& app) { released(w, app); };
  return kit::div()
      .absolute()
      .top(0)
      .left(0)
      .size_full()
      .on_mouse_move([moved = std::move(moved)](const kit::MouseMoveEvent& e, kit::Window& w,
                                                kit::App& app) {
        // Read from the move event itself, so a caller can notice that the button is already up.
        moved(w, app, e.position, e.pressed_button == kit::MouseButton::Left);
      })
      .on_mouse_up(kit::MouseButton::Left, up)
      .on_mouse_up_out(kit::MouseButton::Left, up);
}

}  // namespace orvix_desktop::ui
