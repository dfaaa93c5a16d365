/*
 * Builds the link row anew from the Call and the view's hooks each time it is called. The size
 * chooses only spacing, text size, how the label takes its width, and the button's id.
 */
#include "apps/desktop/src/windows/call_window/room_link_box.h"

#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/presets.h"
#include "apps/desktop/src/ui/sizes.h"

namespace orvix_desktop::call_window {

kit::Element room_link_box(const Regular& view, const call::Call& call, LinkBoxSize size) {
  namespace sizes = ui::sizes;
  constexpr float kStageLinkMaxWidth = 320;
  const bool stage = size == LinkBoxSize::Stage;
  // The label says "Copied" for as long as the Call holds a copy time. No age is checked here, so
  // the value has to be cleared and the view drawn again to end it.
  const bool copied = call.link_copied_at.has_value();
  // An unset hook gives an empty link; calling an empty std::function would throw.
  const std::string link = view.hooks.room_link ? view.hooks.room_link(call) : "";
  auto label = stage ? kit::div().max_w(kStageLinkMaxWidth) : kit::div().flex_1().min_w(0);
  return kit::div()
      .h(sizes::kLinkBoxHeight)
      .pl(stage ? sizes::kSpaceLg : sizes::kSpaceMd)
      .pr(sizes::kSpace2xs)
      .flex()
      .items_center()
      .gap(stage ? sizes::kSpaceMd : sizes::kSpaceSm)
      .rounded(sizes::kRadiusLg)
      .bg(ui::palette::kSurface)
      .text_size(stage ? sizes::kTextSm : sizes::kTextXs)
      .text_color(ui::palette::kTextMuted)
      .child(ui::style_text_preset(std::move(label).child(kit::text(link))))
      .child(ui::button(stage ? "copy" : "copy-link", copied ? "Copied" : "Copy",
                        copied ? ui::Icon::Check : ui::Icon::Copy, ui::ButtonStyle::Primary, true)
                 .on_click([hook = view.hooks.copy_link, c = view.call](
                               const kit::ClickEvent&, kit::Window&, kit::App& app) {
                   if (hook) hook(app, c);
                 }));
}

}  // namespace orvix_desktop::call_window
