#include "apps/desktop/src/ui/overlay_button.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"

#include <utility>

#include "platform/kit/window.h"

namespace orvix_desktop::ui {

kit::Element overlay_button(std::string id, float diameter, std::string icon, float icon_size) {
  return kit::div()
      .id(std::move(id))
      .size(diameter)
      .rounded_full()
      .flex()
      .items_center()
      .justify_center()
      .cursor_pointer()
      .bg(palette::kBadge)
      .hover(kit::StyleRefinement().bg(palette::badge_hovered()))
      .on_mouse_down(kit::MouseButton::Left, [](const kit::MouseDownEvent&, kit::Window& w,
                                                kit::App&) { w.stop_propagation(); })
      .child(kit::svg(std::move(icon)).size(icon_size).text_color(palette::kWhite));
}

}  // namespace orvix_desktop::ui
