// The call window's side panel: a Transcript tab with the live transcript (or a hint before the
// first said line) and a People tab with the room link, a row per participant and the data
// usage. Shown while the view's tab is not Closed.
//
// Main thread, inside the call window's render.
#pragma once

#include "apps/desktop/src/windows/call_window/regular.h"

namespace orvix_desktop::call_window {

[[nodiscard]] kit::Element render_side_panel(Regular& view, kit::Context<Regular>& cx);

}  // namespace orvix_desktop::call_window
