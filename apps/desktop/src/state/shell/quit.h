// Quitting: a pending delayed save is written, then every live call is left, waiting at most
// 3 s in all on the main thread, so that the others see a clean departure and each ended call
// reaches the history; then the main thread waits for the store's writer to have written every
// save, so that nothing is lost when the process ends.
//
// The display going away (the desktop session ended, the display server crashed) ends the
// process without a quit; the same leave and saves run first.
//
// Usage (set-up): app.on_quit(leave_call_on_quit).detach();
//                 app.on_display_lost(leave_call_on_display_loss).detach();
// Main thread only.
#pragma once

#include "apps/desktop/src/state/shell/shell.h"
#include "platform/kit/app/context.h"

#include <chrono>
#include <vector>

namespace orvix_desktop::shell {

inline constexpr std::chrono::seconds kQuitLeaveLimit{3};
// How long quitting waits for the read of a large store at start when this run has changes to
// save on top of it.
inline constexpr std::chrono::seconds kQuitReadLimit{30};

// In an update of the Shell: marks it quitting, writes a pending delayed save at once, ends the
// leg of the current call, the call on hold and every ending call, in that order, and gives one
// leave task per call (none without a call).
[[nodiscard]] std::vector<kit::Task<void>> call_quit_hook(Shell& shell, kit::Context<Shell>& cx);

// The quit observer: runs the hook, then waits for every leave task together, at most
// kQuitLeaveLimit, logging whether the calls were left or the wait timed out; then waits until
// every save has been written.
void leave_call_on_quit(kit::App& app);

// The display-lost observer: says so in the log, then does what the quit observer does (again
// if a quit was under way: its leave tasks are waited for once more).
void leave_call_on_display_loss(kit::App& app);

}  // namespace orvix_desktop::shell
