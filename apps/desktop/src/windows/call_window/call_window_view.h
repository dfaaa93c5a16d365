// The call window as the window manager opens it: its opener in the view registry
// (call/call_window_views.h) and the clock that re-renders it while it is open; and finding a
// call's open call window to bring it forward.
//
// Registered once at start-up; main thread only.
#pragma once

#include <chrono>

#include "apps/desktop/src/windows/call_window/regular.h"

namespace kit {
class App;
}

namespace orvix_desktop::call_window {

// The call window re-renders this often, for its clock.
inline constexpr std::chrono::seconds kRegularClockTick{1};

// `hooks` are what the call window asks of the rest of the program (the room link, settings,
// home); a missing hook leaves its control without effect.
void register_call_window_view(kit::App& app, CallWindowHooks hooks = {});

// The call's open call window comes to the front. False when the call has none (or only one
// that is closing).
bool bring_call_window_forward(kit::App& app, const kit::Entity<call::Call>& call);

}  // namespace orvix_desktop::call_window
