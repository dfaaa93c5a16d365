// Registers the openers of the call's windows whose views are built: the call window, the
// screen windows and the fullscreen shares. The floating widget and the transcript window
// register theirs beside their views (call_window_views.h) as they come.
#pragma once

#include <chrono>

#include "apps/desktop/src/call_window/regular.h"
#include "platform/kit/app.h"

namespace orvix_desktop::call_windows {

// The call window re-renders this often, for its clock.
inline constexpr std::chrono::seconds kRegularClockTick{1};

// `regular_hooks` are what the call window asks of the rest of the program (the room link,
// settings, home); a missing hook leaves its control without effect.
void register_built_views(kit::App& app, regular::CallWindowHooks regular_hooks = {});

}  // namespace orvix_desktop::call_windows
