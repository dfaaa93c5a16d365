// Layout of a list element's items (list() in element.h, list_state.h).
#pragma once

#include <functional>

#include "platform/kit/elements/element.h"

namespace kit {

// Renders the items the list needs inside `viewport` (its content box), places them and makes
// them the list's children, and records in its state where it stands. `measure(item)` gives an
// item's height at the viewport's width; `place(item, top, height)` lays it out there.
void layout_list(Element& list, const Rect& viewport, const std::function<float(Element&)>& measure,
                 const std::function<void(Element&, float, float)>& place);

}  // namespace kit
