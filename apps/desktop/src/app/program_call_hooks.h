// The call's windows' hooks that the program answers, for the call window and the floating
// widget alike: Home, leaving the call on hold and the settings window (the Shell), the room
// link, its copy and the People rows (the call), the data usage (the call, with the Shell's
// history), the room-access window (rooms) and a shared screen's window brought to the front
// (the window manager).
//
// Main thread; every step runs after the current update, as the Shell's steps must.
#pragma once

#include "apps/desktop/src/windows/call_window/regular.h"

namespace orvix_desktop::app {

// `hooks` with the hooks above answered by the program.
[[nodiscard]] call_window::CallWindowHooks with_shell_hooks(call_window::CallWindowHooks hooks);

}  // namespace orvix_desktop::app
