// Registers the openers of the call's windows whose views are built: the call window, the
// screen windows, the fullscreen shares and the transcript window, and the floating widget's
// behaviour. The window manager reaches each of them only through the view registry
// (call/call_window_views.h).
#pragma once

#include "apps/desktop/src/windows/call_window/regular.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::app {

// `regular_hooks` are what the call window asks of the rest of the program (the room link,
// settings, home); a missing hook leaves its control without effect.
void register_built_views(kit::App& app, call_window::CallWindowHooks regular_hooks = {});

}  // namespace orvix_desktop::app
