/*
 * Builds the small elements that other views attach or wrap. The two wrappers take an element by
 * value and hand it back restyled, so the caller moves it in and uses the result. Both badges
 * share one builder and differ just in colour and icon.
 */
#include "apps/desktop/src/ui/presets.h"

#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/icon.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "platform/kit/style/color.h"

namespace orvix_desktop::ui {
namespace {

// A round badge on a face's lower right corner, with its icon.
constexpr float kBadgeSize = 14;
// A negative inset pushes the badge past its parent's edge instead of inside it.
constexpr float kBadgeOffset = -2;
// Centred in the 14 px circle, an 8 px icon leaves 3 px around it.
constexpr float kBadgeIcon = 8;

kit::Element badge(kit::Color background, ui::Icon icon) {
  return kit::div()
      .absolute()
      .right(kBadgeOffset)
      .bottom(kBadgeOffset)
      .w(kBadgeSize)
      .h(kBadgeSize)
      .rounded_full()
      .flex()
      .items_center()
      .justify_center()
      .bg(background)
      .child(ui::icon(icon, kBadgeIcon, ui::palette::kWhite));
}

}  // namespace

kit::Element style_text_preset(kit::Element element) { return std::move(element).truncate(); }

kit::Element large_shadow(kit::Element element) {
  const kit::Color shade = ui::palette::kShadow;
  return std::move(element).shadows({
      kit::Shadow{.offset = {0, 10}, .blur = 15, .spread = -3, .color = shade},
      kit::Shadow{.offset = {0, 4}, .blur = 6, .spread = -4, .color = shade},
  });
}

kit::Element away_badge() { return badge(ui::palette::kAway, ui::Icon::Moon); }

kit::Element muted_badge() { return badge(ui::palette::kRed, ui::Icon::MicOff); }

}  // namespace orvix_desktop::ui
