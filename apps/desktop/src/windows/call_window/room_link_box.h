// The room's link in a rounded box with its Copy button, which says "Copied" for a while after a
// copy: large on the waiting stage, compact at the top of the People tab.
//
// Main thread, inside the call window's render. The box keeps no state; Copy runs the view's
// copy-link hook.
#pragma once

#include "apps/desktop/src/windows/call_window/regular.h"

namespace orvix_desktop::call_window {

enum class LinkBoxSize : std::uint8_t {
  Stage,  // 14-unit text, the link at most 320 wide, the button "copy"
  Panel,  // 12-unit text, the link filling the box, the button "copy-link"
};

[[nodiscard]] kit::Element room_link_box(const Regular& view, const call::Call& call,
                                         LinkBoxSize size);

}  // namespace orvix_desktop::call_window
