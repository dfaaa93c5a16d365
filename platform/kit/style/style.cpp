/*
 * Limits corner radii to their box and overlays partial text styles on a complete one.
 */
#include "platform/kit/style/style.h"

#include <algorithm>

namespace kit {

Corners Corners::clamped(Size s) const {
  // A 40 x 20 box caps radii at 10; a negative side gives 0.
  const float limit = std::max(0.f, std::min(s.width, s.height) / 2);
  return {std::min(top_left, limit), std::min(top_right, limit), std::min(bottom_right, limit),
          std::min(bottom_left, limit)};
}

void TextStyle::refine(const TextStyleRefinement& r) {
  // Unset fields keep the current value, so apply ancestors before descendants.
  if (r.family) family = *r.family;
  if (r.size) size = *r.size;
  if (r.weight) weight = *r.weight;
  if (r.italic) italic = *r.italic;
  if (r.color) color = *r.color;
  if (r.line_height) line_height = *r.line_height;
  if (r.white_space) white_space = *r.white_space;
  if (r.overflow) overflow = *r.overflow;
  if (r.align) align = *r.align;
  if (r.underline) underline = *r.underline;
}

}  // namespace kit
