/*
 * Assembles the buttons in layers: a plain element gets its measures and colours from the style
 * and the compact flag, and a thin wrapper then adds the pointing hand and the hover effect. The
 * named variants forward to these with some arguments fixed. Icon-only buttons are built
 * separately, and round ones start from a shared box that also swallows left presses. Click
 * handlers are not set here.
 */
#include "apps/desktop/src/ui/buttons.h"

#include <cmath>

#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::ui {
namespace {

constexpr float kIconInButton = 13;
constexpr float kClickableHoverOpacity = 0.88f;
constexpr float kRoundHoverOpacity = 0.82f;

// Changes appearance alone: without a handler from the caller, the element looks clickable but
// does nothing.
kit::Element clickable(kit::Element element) {
  return std::move(element).cursor_pointer().hover(
      kit::StyleRefinement().with_opacity(kClickableHoverOpacity));
}

}  // namespace

// Does not shrink in a tight row, so the drawing keeps its size when the label beside it is long.
kit::Element icon(Icon icon, float size, kit::Color colour) {
  return kit::svg(std::string(icon_path(icon))).size(size).flex_none().text_color(colour);
}

// Has no pointing hand or hover effect, so it also suits a button that is drawn but can't be
// pressed at the moment. Height, padding, corner radius and text size all follow `compact`; the
// icon's size and the gap stay the same in both forms.
kit::Element button_element(kit::ElementId id, std::string label, std::optional<Icon> glyph,
                            ButtonStyle style, bool compact) {
  const Look look = look_of(style);
  auto element = kit::div()
                     .id(std::move(id))
                     .flex()
                     .items_center()
                     .gap(sizes::kSpaceXs)
                     .flex_none()
                     .whitespace_nowrap()
                     .h(compact ? sizes::kCompactButtonHeight : sizes::kButtonHeight)
                     .px(compact ? 9.f : sizes::kSpaceLg)
                     .rounded(compact ? sizes::kRadiusSm : sizes::kRadiusMd)
                     .bg(look.face)
                     .text_color(look.ink)
                     .text_size(compact ? sizes::kTextXs : sizes::kTextSm)
                     .font_weight(600);
  // Added before the label because children are laid out in the order they are added. The icon
  // takes the label's ink, so both follow the style together.
  if (glyph) element.child(icon(*glyph, kIconInButton, look.ink));
  return std::move(element).child(kit::text(std::move(label)));
}

// Fixes `compact` to true; the style and the icon stay the caller's choice.
kit::Element button_with_id_element(kit::ElementId id, std::string label, std::optional<Icon> glyph,
                                    ButtonStyle style) {
  return button_element(std::move(id), std::move(label), glyph, style, true);
}

kit::Element button(kit::ElementId id, std::string label, std::optional<Icon> glyph,
                    ButtonStyle style, bool compact) {
  return clickable(button_element(std::move(id), std::move(label), glyph, style, compact));
}

kit::Element button_with_id(kit::ElementId id, std::string label, std::optional<Icon> glyph,
                            ButtonStyle style) {
  return clickable(button_with_id_element(std::move(id), std::move(label), glyph, style));
}

// Reduces the choice of style to a flag, so Danger can't be reached through this function.
kit::Element settings_key_row(kit::ElementId id, std::string label, std::optional<Icon> glyph,
                              bool secondary, bool compact) {
  return button(std::move(id), std::move(label), glyph,
                secondary ? ButtonStyle::Secondary : ButtonStyle::Primary, compact);
}

kit::Element chip_button(kit::ElementId id, std::string label, std::optional<Icon> glyph,
                         bool compact) {
  return button(std::move(id), std::move(label), glyph, ButtonStyle::Secondary, compact);
}

// Nearest whole pixel, halves away from zero.
float square_icon_size(float side) { return std::round(side * 0.54f); }
// Rounding keeps the icon on whole pixels: diameter 32 gives 14.4, so 14; 38 gives 17.1, so 17.
float round_icon_size(float diameter) { return std::round(diameter * 0.45f); }

// Hovering changes the background here rather than the opacity, since at rest the button has no
// face to fade. Side 28 gives an icon of round(15.12) = 15. Unlike the round box below, it does
// not stop a press from reaching the elements behind it.
kit::Element icon_button(kit::ElementId id, Icon glyph, float side) {
  return kit::div()
      .id(std::move(id))
      .size(side)
      .flex_none()
      .rounded(sizes::kRadiusSm)
      .flex()
      .items_center()
      .justify_center()
      .cursor_pointer()
      .hover(kit::StyleRefinement().bg(palette::kHoverIcon))
      .child(icon(glyph, square_icon_size(side), palette::kTextMuted));
}

// Sets no face, hover effect or flex_none, so a caller can fill it with other content and colours;
// round_icon_button adds all three. The press is stopped for the left button alone, and other
// buttons still pass through.
kit::Element round_button_box(kit::ElementId id, float diameter) {
  return kit::div()
      .id(std::move(id))
      .size(diameter)
      .rounded_full()
      .flex()
      .items_center()
      .justify_center()
      .cursor_pointer()
      .on_mouse_down(kit::MouseButton::Left, [](const kit::MouseDownEvent&, kit::Window& window,
                                                kit::App&) { window.stop_propagation(); });
}

// Without flex_none a crowded row could squeeze the box narrower than it is high, and the circle
// would turn oval. The hover fade is a little stronger than that of labelled buttons, 0.82 against
// 0.88.
kit::Element round_icon_button(kit::ElementId id, Icon glyph, float diameter, RoundStyle style) {
  const Look look = look_of(style);
  return round_button_box(std::move(id), diameter)
      .flex_none()
      .bg(look.face)
      .hover(kit::StyleRefinement().with_opacity(kRoundHoverOpacity))
      .child(icon(glyph, round_icon_size(diameter), look.ink));
}

}  // namespace orvix_desktop::ui
