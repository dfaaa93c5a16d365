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

#include "platform/kit/element.h"
#include "platform/kit/text_system.h"

namespace kit {

// Lays out `root` to fill `viewport`; every element's bounds are set in window coordinates.
void layout_tree(Element& root, Size viewport, TextSystem& text, const TextStyle& base_text);

}  // namespace kit
