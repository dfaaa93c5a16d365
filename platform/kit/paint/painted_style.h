// The style an element is painted with: its own, with its hover refinement applied while the
// pointer is over it and the refinement of each hovered group it belongs to. The painter and the
// damage record both read it, so that what is recorded is what is painted.
#pragma once

#include <optional>
#include <string>
#include <unordered_set>

#include "platform/kit/elements/element.h"
#include "platform/kit/style/style.h"

namespace kit {

struct PaintedStyle {
  std::optional<Background> background;
  float opacity = 1;
  Color border_color;
  // The colour that the element's text and its children's take instead of their own, if any.
  std::optional<Color> text_override;

  // Whether a border shows: some side has a width, in a colour that is not transparent.
  [[nodiscard]] bool bordered(const Style& s) const {
    const auto& bw = s.border_widths;
    return (bw.top > 0 || bw.right > 0 || bw.bottom > 0 || bw.left > 0) &&
           !border_color.transparent();
  }
};

// `text_override` is the one the parent hands down; an element that sets its own text colour
// drops it.
[[nodiscard]] PaintedStyle painted_style(const Element& e, std::optional<Color> text_override,
                                         const std::unordered_set<std::string>& hovered_groups);

}  // namespace kit
