/*
 * Builds the tab and the menu row afresh from their arguments. A click on a tab does not light it:
 * it only reports the index through `select`, and the tab is lit once a later render passes that
 * index as `selected`.
 */
#include "apps/desktop/src/ui/panel_pieces.h"

#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::ui {
namespace {

constexpr float kTabUnderline = 2;  // under the chosen tab
constexpr float kMenuRowHeight = 34;

// Adapts a PanelClick to the listener type the kit expects, dropping the event and the window. The
// test is needed because calling an empty std::function throws; a row without a handler still
// looks clickable but does nothing.
kit::MouseListener<kit::ClickEvent> click_running(PanelClick on_click) {
  return [on_click = std::move(on_click)](const kit::ClickEvent&, kit::Window&, kit::App& app) {
    if (on_click) on_click(app);
  };
}

}  // namespace

kit::Element side_panel_tab(std::uint8_t selected, kit::ElementId id, std::uint8_t index,
                            std::string label,
                            std::function<void(kit::App&, std::uint8_t)> select) {
  const bool lit = index == selected;
  auto tab = kit::div()
                 .id(std::move(id))
                 .relative()
                 .h_full()
                 .flex()
                 .items_center()
                 .justify_center()
                 .cursor_pointer()
                 .font_weight(500)
                 .text_color(lit ? ui::palette::kText : ui::palette::kTextMuted)
                 .child(kit::text(std::move(label)));
  if (lit) {
    // Placed absolutely against the tab's relative() box, so the line spans the bottom edge
    // without taking room in the row or shifting the centred label.
    tab.child(kit::div()
                  .absolute()
                  .left(0)
                  .right(0)
                  .bottom(0)
                  .h(kTabUnderline)
                  .rounded_full()
                  .bg(ui::palette::kText));
  }
  return std::move(tab).on_click(
      [select = std::move(select), index](const kit::ClickEvent&, kit::Window&, kit::App& app) {
        // An empty `select` makes the click a no-op. `index` is captured by value because the
        // listener runs after this call has returned.
        if (select) select(app, index);
      });
}

kit::Element panel_menu_row(kit::ElementId id, ui::Icon icon, std::string label,
                            std::optional<std::string> value, bool chevron, PanelClick on_click) {
  // The label's flex_1 takes the free width, and min_w(0) lets it shrink below the width of its
  // text, so a long label is truncated and does not push the value and chevron out of the row.
  auto row = kit::div()
                 .id(std::move(id))
                 .h(kMenuRowHeight)
                 .px(sizes::kSpaceMd)
                 .flex()
                 .items_center()
                 .gap(sizes::kSpaceMd)
                 .rounded(sizes::kRadiusXl)
                 .cursor_pointer()
                 .hover(kit::StyleRefinement().bg(ui::palette::kHoverMenu))
                 .child(ui::icon(icon, sizes::kIconMd, ui::palette::kText))
                 .child(kit::div().flex_1().min_w(0).truncate().font_weight(500).child(
                     kit::text(std::move(label))));
  // Only nullopt leaves the value out; an empty string still adds an element, and with it one more
  // gap.
  if (value)
    row.child(kit::div()
                  .text_size(sizes::kTextXs)
                  .text_color(ui::palette::kTextMuted)
                  .child(kit::text(*value)));
  if (chevron) row.child(ui::icon(ui::Icon::ChevronRight, sizes::kIconSm, ui::palette::kTextMuted));
  return std::move(row).on_click(click_running(std::move(on_click)));
}

}  // namespace orvix_desktop::ui
