// A click on a shared screen's tile in the floating widget brings that screen's own window to
// the front.
//
// Main thread. The step runs after the current event, so it may be called from a listener
// inside an update of the widget or of the call.
#pragma once

#include "apps/desktop/src/state/call/call.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::window_manager {

// After the current event: shows the screen's floating window above the others, without moving
// or resizing it, and activates it. Nothing when the screen has no window (or it has closed)
// or the call is gone.
void focus_screen_window(kit::App& app, call::ScreenKey key, kit::WeakEntity<call::Call> call);

}  // namespace orvix_desktop::window_manager
