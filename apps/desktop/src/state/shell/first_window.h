// What the user sees first: the call of `--room`, the sign-in window, or the main window.
// Both steps run inside an update of the Shell during set-up, on the main thread.
#pragma once

#include "apps/desktop/src/state/shell/shell.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::shell {

// Whether the program must ask for a sign-in at start: no `--name`, no saved token, no `--room`.
[[nodiscard]] bool needs_sign_in_at_start(const Session& launch);

// Starts the account refresh for the session's token.
void refresh_account_at_start(Shell& shell, kit::Context<Shell>& cx);

// Starts the call into `--room` at once; otherwise has the main window opened, or, when
// `sign_in_at_start` is set, asks for a sign-in and has its window opened.
void open_first_window(Shell& shell, kit::Context<Shell>& cx, bool sign_in_at_start);

}  // namespace orvix_desktop::shell
