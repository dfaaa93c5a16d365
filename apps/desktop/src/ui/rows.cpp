/*
 * Builds the rows and chips from flex boxes whose colours follow a `selected` flag passed in by
 * the caller. No state is kept here, so a change of selection shows once the owner renders again.
 */
#include "apps/desktop/src/ui/rows.h"

#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"

namespace orvix_desktop::ui {

namespace {

constexpr float kSubtitleGap = 1;  // between a row's title and the line under it

}  // namespace

kit::Element side_room_row(kit::ElementId id, bool selected) {
  auto row = kit::div()
                 .id(std::move(id))
                 .group(kRowGroup)
                 .flex()
                 .items_center()
                 .gap(sizes::kSpaceLg)
                 .p(sizes::kSpaceSm)
                 .rounded(sizes::kRadiusLg)
                 .cursor_pointer();
  // A selected row returns before the hover style is added, so its background stays the same under
  // the pointer.
  if (selected) return std::move(row).bg(palette::kSelectedRow);
  return std::move(row).hover(kit::StyleRefinement().bg(palette::kHoverRow));
}

kit::Element side_room_label(std::string title, std::string subtitle) {
  // A flex item normally refuses to shrink below its content. The zero minimum width lets a long
  // title give way to the row's other children, and truncation then cuts it.
  return kit::div()
      .flex_col()
      .flex_1()
      .min_w(0)
      .child(kit::div().truncate().font_weight(600).child(kit::text(std::move(title))))
      .child(kit::div()
                 .truncate()
                 .mt(kSubtitleGap)
                 .text_size(sizes::kTextXs)
                 .text_color(palette::kTextMuted)
                 .child(kit::text(std::move(subtitle))));
}

// The hover fade applies to selected and unselected chips alike, since it changes opacity and not
// the background.
kit::Element model_setup_row(kit::ElementId id, std::string label, bool selected) {
  return kit::div()
      .id(std::move(id))
      .h(sizes::kPillHeight)
      .px(sizes::kSpaceSm)
      .flex()
      .items_center()
      .rounded(sizes::kRadiusXs)
      .text_size(sizes::kText2xs)
      .cursor_pointer()
      .hover(kit::StyleRefinement().with_opacity(0.88f))
      .bg(selected ? palette::kText : palette::kSurface)
      .text_color(selected ? palette::kInk : palette::kTextMuted)
      .child(kit::text(std::move(label)));
}

kit::Element list_models_chip(std::string label) {
  return model_setup_row("list-models", std::move(label), false);
}

}  // namespace orvix_desktop::ui
