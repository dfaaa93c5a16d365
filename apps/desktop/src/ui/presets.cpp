#include "apps/desktop/src/ui/presets.h"

#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/icon.h"
#include "platform/kit/color.h"

namespace orvix_desktop::call {
namespace {

kit::Element badge(kit::Color background, ui::Icon icon) {
  return kit::div()
      .absolute()
      .right(-2)
      .bottom(-2)
      .w(14)
      .h(14)
      .rounded(9999)
      .flex()
      .items_center()
      .justify_center()
      .bg(background)
      .child(ui::icon(icon, 8, kit::white()));
}

}  // namespace

kit::Element style_text_preset(kit::Element element) { return std::move(element).truncate(); }

kit::Element large_shadow(kit::Element element) {
  const kit::Color shade = kit::black(0.1f);
  return std::move(element).shadows({
      kit::Shadow{.offset = {0, 10}, .blur = 15, .spread = -3, .color = shade},
      kit::Shadow{.offset = {0, 4}, .blur = 6, .spread = -4, .color = shade},
  });
}

kit::Element away_badge() { return badge(kit::rgb(0x4A4F5C), ui::Icon::Moon); }

kit::Element muted_badge() { return badge(kit::rgb(0xE5484D), ui::Icon::MicOff); }

}  // namespace orvix_desktop::call
