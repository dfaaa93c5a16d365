/*
 * Draws the round grip at a given point and turns a left press on it into one callback. The typed
 * wrapper in the header supplies that callback, which sets the view's `resizing` flag; the drag
 * itself is taken by a separate layer.
 */
#include "apps/desktop/src/ui/resize_knob.h"

#include <utility>

#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"

namespace orvix_desktop::ui {

kit::Element resize_knob_at(kit::Point at, std::function<void(kit::Window&, kit::App&)> pressed) {
  return kit::div()
      .id("resize-knob")
      .absolute()
      .left(at.x)
      .top(at.y)
      .size(kResizeKnobSize)
      .rounded_full()
      .bg(palette::kKnobFace)
      .border(sizes::kHairline, palette::kKnobBorder)
      .flex()
      .items_center()
      .justify_center()
      .cursor(kit::Cursor::ResizeUpLeftDownRight)
      .on_mouse_down(kit::MouseButton::Left,
                     [pressed = std::move(pressed)](const kit::MouseDownEvent&, kit::Window& w,
                                                    kit::App& app) {
                       // Stopped before the callback, so the press is already claimed when
                       // `pressed` updates the window.
                       w.stop_propagation();
                       // `pressed` must hold a callable: invoking an empty std::function throws.
                       pressed(w, app);
                     })
      .child(kit::svg("icons/move-diagonal-2.svg")
                 .size(sizes::kIconSm)
                 .text_color(palette::kKnobIcon));
}

}  // namespace orvix_desktop::ui
