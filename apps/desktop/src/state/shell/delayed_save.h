// The delayed store save: edits that come in bursts (typing in the summaries settings) write
// "local.json" once, 600 ms after the last one, instead of on every key.
//
// Usage (inside an update of the Shell, after changing its store):
//   spawn_shell_task(shell, cx);
// Main thread. Quitting writes a pending save at once (quit.h).
#pragma once

#include "apps/desktop/src/state/shell/shell.h"
#include "platform/kit/app/context.h"

#include <chrono>

namespace orvix_desktop::shell {

inline constexpr std::chrono::milliseconds kDelayedSaveWait{600};

// Starts the delayed save, replacing (and so cancelling) the one pending.
void spawn_shell_task(Shell& shell, kit::Context<Shell>& cx);

}  // namespace orvix_desktop::shell
