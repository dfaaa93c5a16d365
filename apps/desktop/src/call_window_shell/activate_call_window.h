// The call window's shell around its render (call_window/regular.h): bringing the open window
// back when the user asks for the call window again. The window manager opens it and keeps its
// one-second clock (call_windows/built_views.h).
#pragma once

#include <expected>

#include "platform/kit/app.h"
#include "platform/kit/error.h"
#include "platform/kit/window_handle.h"

namespace orvix_desktop::call_window_shell {

// Restores the call window when it is minimized, makes it the active window and brings it to
// the front, after the current update. Main thread. Fails with "window not found" when the
// window is gone (checked at once; a window that goes before the deferred step is left alone).
std::expected<void, kit::Error> activate_call_window(kit::App& app, kit::AnyWindowHandle window);

}  // namespace orvix_desktop::call_window_shell
