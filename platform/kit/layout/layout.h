// Our flexbox subset: lays out an element tree into plain rectangles (Element::bounds()).
//
// Supported: block (a stretching column) and flex rows and columns, on one line or wrapping (lines
// stretch to share the free cross space); grow, shrink and basis; gaps; padding, margins and
// borders; sizes in px and percent of the parent's content box; min and max sizes (items that
// reach them stay there and the others share what is left; the automatic minimum is 0, but for a
// flex column's items that neither clip nor scroll, which keep their content height);
// align-items/self (start, center, end, stretch); justify (start, center, end, space-between,
// space-around); absolute children placed by their insets inside the parent's padding box; scroll
// containers (vertical), whose content keeps its natural height (a scrolling column does not shrink
// its items) and whose overflow is recorded in ElementLayout::scroll_max_y. No auto margins, no
// baseline.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/kit/elements/element.h"
#include "platform/kit/text/text_system.h"

namespace kit {

// The scroll offset kept for a scroll container, by its id path (0 when none is kept).
using ScrollOffsets = std::function<float(std::uint64_t)>;

// Lays out `root` to fill `viewport`; every element's bounds are set in window coordinates.
// With `visible` (what the window shows), an element wholly below it whose descendants cannot
// reach up into it and need nothing of the frame gets its own box only
// (ElementLayout::children_placed false): a long list lays out the rows it shows. Inside scroll
// containers that holds only with `scroll_offsets`, the offsets the window will apply.
void layout_tree(Element& root, Size viewport, TextSystem& text, const TextStyle& base_text,
                 const Rect* visible = nullptr, const ScrollOffsets* scroll_offsets = nullptr);

}  // namespace kit
