#include "apps/desktop/src/ui/overlay_button.h"

#include <utility>

#include "platform/kit/window.h"

namespace orvix_desktop::ui {

kit::Element overlay_button(std::string id, float diameter, std::string icon, float icon_size) {
  return kit::div()
      .id(std::move(id))
      .size(diameter)
      .rounded(9999)
      .flex()
      .items_center()
      .justify_center()
      .cursor_pointer()
      .bg(kit::black(0.55f))
      .hover(kit::StyleRefinement().bg(kit::hsla(0, 0, 0.2f, 0.75f)))
      .on_mouse_down(kit::MouseButton::Left,
                     [](const kit::MouseDownEvent&, kit::Window& w, kit::App&) {
                       w.stop_propagation();
                     })
      .child(kit::svg(std::move(icon)).size(icon_size).text_color(kit::white()));
}

}  // namespace orvix_desktop::ui
