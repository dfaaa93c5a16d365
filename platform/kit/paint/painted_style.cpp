/*
 * Resolves what an element is painted with by laying hover refinements over its base style; fields
 * a refinement leaves unset keep their earlier value.
 */
#include "platform/kit/paint/painted_style.h"

namespace kit {

PaintedStyle painted_style(const Element& e, std::optional<Color> text_override,
                           const std::unordered_set<std::string>& hovered_groups) {
  const Style& s = e.style();
  PaintedStyle painted{.background = s.background,
                       .opacity = s.opacity,
                       .border_color = s.border_color,
                       .text_override = s.text.color ? std::nullopt : text_override};
  const auto apply = [&](const StyleRefinement& r) {
    if (r.background) painted.background = r.background;
    if (r.opacity) painted.opacity = *r.opacity;
    if (r.border_color) painted.border_color = *r.border_color;
    // Set even when the element has its own text colour, so a hover colour wins over it.
    if (r.text_color) painted.text_override = r.text_color;
  };
  // Own hover goes first, so a hovered group's refinement overwrites the fields both set.
  if (e.layout.hovered && e.hover_style()) apply(*e.hover_style());
  for (const auto& [group, refinement] : e.group_hovers()) {
    if (hovered_groups.contains(group)) apply(refinement);
  }
  return painted;
}

}  // namespace kit
