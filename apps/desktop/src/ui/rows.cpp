#include "apps/desktop/src/ui/rows.h"

#include "apps/desktop/src/ui/palette.h"

namespace orvix_desktop::ui {

kit::Element side_room_row(kit::ElementId id, bool selected) {
  auto row = kit::div()
                 .id(std::move(id))
                 .group(kRowGroup)
                 .flex()
                 .items_center()
                 .gap(12)
                 .p(8)
                 .rounded(9)
                 .cursor_pointer();
  if (selected) return std::move(row).bg(palette::white(0.09f));
  return std::move(row).hover(kit::StyleRefinement().bg(palette::white(0.05f)));
}

kit::Element side_room_label(std::string title, std::string subtitle) {
  return kit::div()
      .flex_col()
      .flex_1()
      .min_w(0)
      .child(kit::div().truncate().font_weight(600).child(kit::text(std::move(title))))
      .child(kit::div()
                 .truncate()
                 .mt(1)
                 .text_size(12)
                 .text_color(palette::kTextMuted)
                 .child(kit::text(std::move(subtitle))));
}

kit::Element model_setup_row(kit::ElementId id, std::string label, bool selected) {
  return kit::div()
      .id(std::move(id))
      .h(22)
      .px(8)
      .flex()
      .items_center()
      .rounded(6)
      .text_size(11.5f)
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
