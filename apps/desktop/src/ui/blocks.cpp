/*
 * Builds small presentational elements from kit's flex boxes, with colours and common measures
 * taken from the palette and sizes headers. The functions hold no state and attach no handlers:
 * the texts go in by value and are moved into the element, and the finished element goes back to
 * the caller. Two private helpers carry the shared looks, one for the pills and one for the lines
 * on both sides of a timeline row.
 */
#include "apps/desktop/src/ui/blocks.h"

#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"

namespace orvix_desktop::ui {
namespace {

// A pill with a short label: its sides and the gap before an icon.
constexpr float kPillLabelPadding = 9;
// Shows once a caller appends a second child, such as an icon; the pill itself holds just its
// text.
constexpr float kPillLabelGap = 5;
// The empty state: its margins, the rounded mark above the heading with its icon, and the
// width and line height of the words under the heading.
constexpr float kEmptyPaddingX = 48;
constexpr float kEmptyPaddingY = 32;
constexpr float kEmptyMarkSize = 46;
constexpr float kEmptyMarkRadius = 13;
constexpr float kEmptyMarkIcon = 22;
// An upper limit: a short body stays narrower, and a longer one wraps at this width.
constexpr float kEmptyBodyWidth = 300;
constexpr float kEmptyBodyLineHeight = 19;
// A notice's lines and icon.
constexpr float kNoticeLineHeight = 17;
constexpr float kNoticeIcon = 15;
// A count badge's height and icon.
constexpr float kCountBadgeHeight = 20;
constexpr float kCountBadgeIcon = 11;

// The label neither wraps nor shrinks, so in a tight row the pill keeps its full width and its
// neighbours have to give way.
kit::Element pill_label(std::string text, kit::Color ink, kit::Color face) {
  return kit::div()
      .h(sizes::kPillHeight)
      .px(kPillLabelPadding)
      .flex()
      .items_center()
      .gap(kPillLabelGap)
      .flex_none()
      .whitespace_nowrap()
      .rounded_full()
      .text_size(sizes::kText2xs)
      .font_weight(600)
      .bg(face)
      .text_color(ink)
      .child(kit::text(std::move(text)));
}

// Takes whatever width is left over. Two of these in one row share that width equally, which is
// what keeps the content between them centred.
kit::Element divider_line() {
  return kit::div().flex_1().h(sizes::kHairline).bg(palette::kDivider);
}

}  // namespace

// The parent must have a size of its own, since the block fills it and centres within it. The
// mark's bottom margin comes on top of the column's gap, so the icon stands further from the
// heading than the heading does from the body.
kit::Element empty_state(Icon glyph, std::string heading, std::string body) {
  return kit::div()
      .flex_col()
      .size_full()
      .items_center()
      .justify_center()
      .gap(sizes::kSpace2xs)
      .px(kEmptyPaddingX)
      .py(kEmptyPaddingY)
      .child(kit::div()
                 .size(kEmptyMarkSize)
                 .mb(sizes::kSpaceSm)
                 .rounded(kEmptyMarkRadius)
                 .bg(palette::kSurface)
                 .flex()
                 .items_center()
                 .justify_center()
                 .child(icon(glyph, kEmptyMarkIcon, palette::kTextFaint)))
      .child(kit::div()
                 .text_size(sizes::kTextLg)
                 .font_weight(600)
                 .text_color(palette::kText)
                 .child(kit::text(std::move(heading))))
      .child(kit::div()
                 .max_w(kEmptyBodyWidth)
                 .text_center()
                 .text_size(sizes::kTextSm)
                 .line_height(kEmptyBodyLineHeight)
                 .text_color(palette::kTextMuted)
                 .child(kit::text(std::move(body))));
}

// The text box takes the width beside the icon, and its zero minimum width lets it shrink below
// the text's natural width. Without that, a long text could push past the tile's edge instead of
// wrapping.
kit::Element notice(Icon glyph, std::string text) {
  return kit::div()
      .flex()
      .p(sizes::kSpaceMd)
      .rounded(sizes::kRadiusXl)
      .bg(palette::kSurface)
      .gap(sizes::kSpaceSm)
      .text_size(sizes::kTextXs)
      .line_height(kNoticeLineHeight)
      .text_color(palette::kTextMuted)
      .child(icon(glyph, kNoticeIcon, palette::kTextFaint))
      .child(kit::div().flex_1().min_w(0).child(kit::text(std::move(text))));
}

kit::Element prompt_card(std::string text, kit::Color ink, kit::Color face) {
  return pill_label(std::move(text), ink, face);
}

// The same pill as prompt_card, for a face given as Hsla; the colour is converted here so that
// pill_label needs one colour type.
kit::Element prompt_card_body(std::string text, kit::Color ink, kit::Hsla face) {
  return pill_label(std::move(text), ink, kit::from_hsla(face));
}

// The top margin is part of the row, so a caller stacking rows need not add space above it.
kit::Element timeline_row(Icon glyph, std::string text) {
  return kit::div()
      .flex()
      .w_full()
      .items_center()
      .gap(sizes::kSpaceXs)
      .mt(sizes::kSpaceXl)
      .text_size(sizes::kText2xs)
      .text_color(palette::kTextFaint)
      .child(divider_line())
      .child(icon(glyph, sizes::kIconXs, palette::kTextFaint))
      .child(kit::text(std::move(text)))
      .child(divider_line());
}

// Positioned absolutely, so it takes no room in the parent's layout, and with no background it
// leaves the content beneath visible.
kit::Element ring_overlay(float radius, float width, kit::Color colour) {
  return kit::div().absolute().inset(0).rounded(radius).border(width, colour);
}

// One ink colours both the icon and the number, so the two cannot drift apart. A count of zero is
// drawn as "0"; hiding the badge in that case is up to the caller.
kit::Element count_badge(kit::ElementId id, Icon glyph, std::uint64_t count, bool active) {
  const kit::Color ink = active ? palette::kGreen : palette::kTextFaint;
  auto badge = kit::div()
                   .id(std::move(id))
                   .flex()
                   .h(kCountBadgeHeight)
                   .px(sizes::kSpaceXs)
                   .flex_none()
                   .items_center()
                   .gap(sizes::kSpace2xs)
                   .rounded(sizes::kRadiusXs)
                   .text_size(sizes::kText3xs)
                   .font_weight(600)
                   .text_color(ink);
  // An inactive badge gets no background at all. The element is kept in a variable so that this
  // step can be conditional; it is then moved out and must not be used again.
  if (active) badge.bg(palette::kActiveCountFace);
  return std::move(badge)
      .child(icon(glyph, kCountBadgeIcon, ink))
      .child(kit::text(std::to_string(count)));
}

kit::Element access_paragraph(std::string text) {
  return kit::div()
      .text_size(sizes::kTextXs)
      .text_color(palette::kTextMuted)
      .child(kit::text(std::move(text)));
}

// Sets no text colour of its own, unlike access_paragraph, so the colour is left to the
// surroundings.
kit::Element access_section(std::string title) {
  return kit::div().text_size(sizes::kTextLg).font_weight(600).child(kit::text(std::move(title)));
}

}  // namespace orvix_desktop::ui
