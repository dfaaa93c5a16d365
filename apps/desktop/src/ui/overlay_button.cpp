/*
 * Dresses the shared round button box in a translucent dark face with a white icon; hovering
 * raises the face's opacity from 0.55 to 0.75, so less of the picture shows through.
 */
#include "apps/desktop/src/ui/overlay_button.h"

#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"

#include <utility>

#include "platform/kit/app/window.h"

namespace orvix_desktop::ui {

kit::Element overlay_button(std::string id, float diameter, std::string icon, float icon_size) {
  return round_button_box(std::move(id), diameter)
      .bg(palette::kBadge)
      .hover(kit::StyleRefinement().bg(palette::badge_hovered()))
      .child(kit::svg(std::move(icon)).size(icon_size).text_color(palette::kWhite));
}

}  // namespace orvix_desktop::ui
