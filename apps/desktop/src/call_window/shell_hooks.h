// The call window's hooks that the Shell answers: Home, leaving the call on hold and the
// settings window. The hooks that other parts of the program own (the room link and its copy,
// room access, the data usage, the People rows) stay as the caller gives them.
//
// Main thread; every step runs after the current update, as the Shell's steps must.
#pragma once

#include "apps/desktop/src/call_window/regular.h"

namespace orvix_desktop::regular {

// `hooks` with its Home, leave-held-call and settings hooks answered by the Shell.
[[nodiscard]] CallWindowHooks with_shell_hooks(CallWindowHooks hooks);

}  // namespace orvix_desktop::regular
