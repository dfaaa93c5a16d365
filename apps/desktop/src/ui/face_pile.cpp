/*
 * Wraps each face in a slightly larger disc of the ring colour and pulls every disc but the first
 * left over its neighbour. The counter for the remaining names goes through the same wrapping, so
 * it lines up with the avatars.
 */
#include "apps/desktop/src/ui/face_pile.h"

#include <algorithm>
#include <cmath>

#include "apps/desktop/src/ui/avatar.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"

namespace orvix_desktop::ui {

kit::Element face_pile(std::span<const std::string> names, float size, std::size_t most,
                       kit::Color ring) {
  // Bigger faces overlap more: 11 px at 26, 10 at 20.
  const float overlap = -(4 + std::round(0.28f * size));
  // The padding lets the disc show as a ring. At size 26 with a 2 px ring the disc is 30 wide, so
  // with an overlap of 11 each further face adds 19.
  auto ringed = [&](kit::Element face, bool first) {
    auto box = kit::div()
                   .size(size + 2 * sizes::kSpace3xs)
                   .p(sizes::kSpace3xs)
                   .rounded_full()
                   .bg(ring)
                   .flex_none();
    if (!first) box.ml(overlap);
    return std::move(box).child(std::move(face));
  };
  auto row = kit::div().flex().flex_none().items_center();
  const std::size_t shown = std::min(names.size(), most);
  for (std::size_t i = 0; i < shown; ++i) row.child(ringed(avatar(names[i], size), i == 0));
  // Five names with `most` 3 give three avatars and "+2". With `most` 0 the counter is the first
  // disc and must not get the negative margin.
  if (names.size() > most) {
    row.child(ringed(kit::div()
                         .size(size)
                         .rounded_full()
                         .bg(palette::kRaised)
                         .flex()
                         .items_center()
                         .justify_center()
                         .text_color(palette::kTextMuted)
                         .font_weight(600)
                         .text_size(std::round(0.42f * size))
                         .child(kit::text("+" + std::to_string(names.size() - most))),
                     shown == 0));
  }
  return row;
}

}  // namespace orvix_desktop::ui
