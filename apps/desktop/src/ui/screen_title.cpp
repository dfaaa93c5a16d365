/*
 * Formats the sharer's name into a new string and lays it on a rounded badge, with `large`
 * choosing the padding and type size together: 12 by 4 px around 14 px text, otherwise 8 by 2 px
 * around 12 px text.
 */
#include "apps/desktop/src/ui/screen_title.h"

#include <fmt/format.h>

#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"

namespace orvix_desktop::ui {

kit::Element screen_title(std::string_view sharer, bool large) {
  return kit::div()
      .px(large ? sizes::kSpaceLg : sizes::kSpaceSm)
      .py(large ? sizes::kSpace2xs : sizes::kSpace3xs)
      .rounded(sizes::kRadiusXs)
      .bg(palette::kBadge)
      .text_size(large ? sizes::kTextLg : sizes::kTextXs)
      .text_color(palette::screen_text())
      .child(kit::text(fmt::format("{} \u00b7 screen", sharer)));
}

}  // namespace orvix_desktop::ui
