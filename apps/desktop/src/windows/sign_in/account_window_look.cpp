/*
 * Builds the shared pieces of the account windows: the window options, a root column and the
 * elements stacked inside it. The windows add them as children of account_window_root from top to
 * bottom, with account_spacer ahead of account_footer so that the footer ends up at the bottom
 * edge. Nothing here keeps state; texts and child elements are passed by value and moved into the
 * result.
 */
#include "apps/desktop/src/windows/sign_in/account_window_look.h"

#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"

namespace orvix_desktop::sign_in {

namespace palette = ui::palette;
namespace sizes = ui::sizes;

namespace {

// In a 400 x 500 window this padding leaves 400 - 2 * 40 = 320 across and 500 - 64 - 22 = 414 down
// for the children.
constexpr float kRootTop = 64;
constexpr float kRootSides = 40;
constexpr float kRootBottom = 22;
constexpr float kTitleTop = 18;
constexpr float kRowHeight = 38;  // the field box and the button row

}  // namespace

kit::WindowOptions account_window_options(std::string title) {
  // The kit has no fixed-size flag: the minimum keeps it at its size under a window manager
  // that honours it, and the program never resizes it.
  return {.title = std::move(title), .size = {400, 500}, .min_size = kit::Size{400, 500}};
}

kit::Element account_window_root() {
  return kit::div()
      .size_full()
      .flex()
      .flex_col()
      .items_center()
      .pt(kRootTop)
      .px(kRootSides)
      .pb(kRootBottom)
      .bg(palette::kPanel)
      .text_color(palette::kText)
      .text_size(sizes::kTextBase);
}

kit::Element account_title(std::string text) {
  return kit::div()
      .mt(kTitleTop)
      .mb(sizes::kSpaceXs)
      .text_size(sizes::kText2xl)
      .font_weight(700)
      .child(kit::text(std::move(text)));
}

kit::Element account_subtitle(std::string text) {
  return kit::div()
      .w_full()
      .text_center()
      .text_color(palette::kTextMuted)
      .child(kit::text(std::move(text)));
}

kit::Element account_field_box(kit::Element field) {
  return kit::div()
      .mt(kFieldGap)
      .w_full()
      .h(kRowHeight)
      .px(sizes::kSpaceLg)
      .flex()
      .flex_row()
      .items_center()
      .rounded(sizes::kRadiusLg)
      .bg(palette::kField)
      .border(sizes::kHairline, palette::kBlue)
      .child(std::move(field));
}

// A disabled row is only drawn at half opacity. The button keeps whatever click handler it came
// with, so that handler has to test the state again itself.
kit::Element account_button_row(kit::Element button, bool enabled) {
  return kit::div()
      .mt(sizes::kSpaceMd)
      .w_full()
      .h(kRowHeight)
      .flex()
      .items_center()
      .justify_center()
      .opacity(enabled ? 1.f : 0.5f)
      .child(std::move(button));
}

kit::Element account_spacer() { return kit::div().flex_1(); }

kit::Element account_footer(std::string text) {
  return kit::div()
      .text_size(sizes::kTextXs)
      .text_color(palette::kTextFaint)
      .child(kit::text(std::move(text)));
}

}  // namespace orvix_desktop::sign_in
