// The call window's hooks that the program answers: Home, leaving the call on hold and the
// settings window (the Shell), the room link, its copy and the People rows (the call), the data
// usage (the call, with the Shell's history) and the room-access window (rooms).
//
// Main thread; every step runs after the current update, as the Shell's steps must.
#pragma once

#include "apps/desktop/src/call_window/regular.h"

namespace orvix_desktop::regular {

// `hooks` with the hooks above answered by the program.
[[nodiscard]] CallWindowHooks with_shell_hooks(CallWindowHooks hooks);

}  // namespace orvix_desktop::regular
