// The Shell's bookkeeping of the windows it opens itself: the main (home) window, the sign-in
// window and the settings window, and the rule that ends the program when nothing is left open.
//
// Steps taking a Shell run inside an update of the Shell entity; steps taking only the App run
// outside any update of it. Main thread only.
#pragma once

#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/state/shell/shell_hooks.h"
#include "platform/kit/app/context.h"

#include <optional>

namespace orvix_desktop::shell {

// Has the main window opened after the current update cycle, unless it is open, already about
// to open, or the program is quitting.
void ensure_main_window(Shell& shell, kit::Context<Shell>& cx);

// The home window's opening has ended: keeps its handle (none when it failed) and clears
// `main_window_opening`. No notify.
void store_window_handle(Shell& shell, std::optional<kit::AnyWindowHandle> handle);

// Asks for a sign-in without a target unless one is pending, then has the sign-in window opened
// (or brought forward) after the current update cycle, and notifies.
void request_sign_in_at_start(Shell& shell, kit::Context<Shell>& cx);

// Has the sign-in window opened, or the open one brought forward, after the current cycle.
void defer_sign_in_window(kit::Context<Shell>& cx);

// The pending sign-in ends without a completed sign-in (its window closed or failed to open).
void clear_sign_in_request(Shell& shell, kit::Context<Shell>& cx);

// Quits the program when no window of it is open, no call is current and no main window is
// about to open. Outside any update of the Shell.
void quit_when_no_windows(kit::App& app);

// The window-closed observer: forgets the main or sign-in window when it is the one that
// closed, then runs the quit check.
void on_window_closed(kit::App& app, kit::WindowId id);

// The handler of the open-settings action: the settings window at its default tab.
void on_open_settings(kit::App& app);

}  // namespace orvix_desktop::shell
