// Quitting: a pending delayed save is written, then every live call is left, waiting at most
// 3 s in all on the main thread, so that the others see a clean departure and each ended call
// reaches the history before the process ends.
//
// Usage (set-up): app.on_quit(leave_call_on_quit).detach();
// Main thread only.
#pragma once

#include "apps/desktop/src/shell/shell.h"
#include "platform/kit/context.h"

#include <chrono>
#include <vector>

namespace orvix_desktop {

inline constexpr std::chrono::seconds kQuitLeaveLimit{3};

// In an update of the Shell: marks it quitting, writes a pending delayed save at once, ends the
// leg of the current call, the call on hold and every ending call, in that order, and gives one
// leave task per call (none without a call).
[[nodiscard]] std::vector<kit::Task<void>> call_quit_hook(Shell& shell, kit::Context<Shell>& cx);

// The quit observer: runs the hook, then waits for every leave task together, at most
// kQuitLeaveLimit, logging whether the calls were left or the wait timed out.
void leave_call_on_quit(kit::App& app);

}  // namespace orvix_desktop
