/*
 * Assembles the small styled elements that the home window's pages are put together from, taking
 * shared colors and spacing from the ui headers and a few local measures from the constants below.
 * Nothing here keeps state or reads the Home: what varies, such as enabled, active or a count,
 * comes in as an argument. The tab strip and the pill tabs depend on each other, since the chosen
 * tab's underline is placed to cover the strip's bottom rule.
 */
#include "apps/desktop/src/windows/home/page_blocks.h"

#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"

namespace orvix_desktop::home {

namespace {

constexpr float kLiveDot = 8;
constexpr float kPageButton = 22;
// A tab of a page: the gap before its count, the space over and under its label, and the
// underline of the chosen one, laid on the tabs' rule.
constexpr float kTabGap = 5;
constexpr float kTabTop = 7;
constexpr float kTabBottom = 9;
constexpr float kTabUnderline = 2;

}  // namespace

namespace palette = ui::palette;
namespace sizes = ui::sizes;

// The zero minimum width lets the column shrink below the width of its content; otherwise a long
// title would widen the page instead of being truncated.
kit::Element page_column() { return kit::div().flex_1().min_w(0).h_full().flex().flex_col(); }

kit::Element page_title(std::string text) {
  return kit::div()
      .text_size(sizes::kText2xl)
      .font_weight(700)
      .truncate()
      .child(kit::text(std::move(text)));
}

kit::Element page_tabs() {
  return kit::div()
      .flex_none()
      .flex()
      .flex_row()
      .gap(sizes::kSpace3xl)
      .px(sizes::kSpace5xl)
      .border_widths({0, 0, sizes::kHairline, 0}, palette::kLine);
}

// The zero minimum height lets the body become shorter than its content, which is what makes it
// scroll rather than push the page taller.
kit::Element page_body(kit::ElementId id) {
  return kit::div().id(std::move(id)).flex_1().min_h(0).overflow_y_scroll().pb(sizes::kSpace4xl);
}

kit::Element live_dot() {
  return kit::div().size(kLiveDot).flex_none().rounded_full().bg(palette::kGreen);
}

kit::Element page_button(kit::ElementId id, ui::Icon icon, bool enabled) {
  kit::Element button = kit::div();
  button.id(std::move(id))
      .size(kPageButton)
      .rounded(sizes::kRadiusXs)
      .flex()
      .items_center()
      .justify_center();
  // Only the look depends on `enabled`: the id and the 22 x 22 box stay the same, so a pager does
  // not shift when one of its buttons is switched off.
  if (enabled) button.cursor_pointer().hover(kit::StyleRefinement{}.bg(palette::kHoverIcon));
  return std::move(button).child(
      ui::icon(icon, sizes::kIconSm, enabled ? palette::kTextMuted : palette::kRaised));
}

kit::Element section_label(std::string text) {
  return kit::div()
      .pt(sizes::kSpaceLg)
      .pr(sizes::kSpaceSm)
      .pb(sizes::kSpace2xs)
      .pl(sizes::kSpaceSm)
      .text_size(sizes::kText3xs)
      .font_weight(600)
      .text_color(palette::kTextFaint)
      .child(kit::text(std::move(text)));
}

kit::Element pill_button(kit::ElementId id, std::string label, std::optional<std::uint64_t> count,
                         bool active) {
  kit::Element pill = kit::div();
  pill.id(std::move(id))
      .relative()
      .flex()
      .flex_row()
      .items_center()
      .gap(kTabGap)
      .pt(kTabTop)
      .pb(kTabBottom)
      .font_weight(500)
      .text_color(active ? palette::kText : palette::kTextMuted)
      .cursor_pointer()
      .hover(kit::StyleRefinement{}.text(palette::kText))
      .child(kit::text(std::move(label)));
  if (count) {
    pill.child(kit::div()
                   .text_size(sizes::kText3xs)
                   .text_color(palette::kTextFaint)
                   .child(std::to_string(*count)));
  }
  // Positioned absolutely against the pill, which is `relative` for this reason, so choosing a tab
  // changes neither its size nor its neighbours' places. The negative bottom offset moves the line
  // down by one hairline, onto the rule drawn by the strip.
  if (active) {
    pill.child(kit::div()
                   .absolute()
                   .left(0)
                   .right(0)
                   .bottom(-sizes::kHairline)
                   .h(kTabUnderline)
                   .rounded_full()
                   .bg(palette::kText));
  }
  return pill;
}

kit::Element with_room_icon(const QImage* image, kit::Element fallback, float size) {
  // A missing pointer and an image without data are treated alike; without the second test an
  // empty circle would replace the initials.
  if (image == nullptr || image->isNull()) return fallback;
  return kit::div().size(size).flex_none().rounded_full().overflow_hidden().child(
      kit::img(*image).size_full().rounded_full());
}

}  // namespace orvix_desktop::home
