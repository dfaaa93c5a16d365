// The end of a call on the Shell: its past-call record goes into the history (and the file),
// and the Shell's call slots, the home windows and the call windows follow.
//
// Usage: the subscription the Shell keeps with each call runs, inside an update of the Shell,
//   on_call_finished(shell, cx, call_id, std::move(record));
// Main thread.
#pragma once

#include "apps/desktop/src/shell/shell.h"
#include "core/store/history.h"
#include "platform/kit/context.h"

namespace orvix_desktop {

// Keeps `record` as the newest past call (at most 200 are kept) and saves the store; then the
// call leaves its slot: the current call's place goes to the call on hold, resumed, or else the
// home windows show the newest past call (the main window opened first when it is closed); a
// call on hold that ended is noted in the current call; an ending call leaves its list.
void on_call_finished(Shell& shell, kit::Context<Shell>& cx, kit::EntityId call_id,
                      orvix_core::store::HistoryItem record);

}  // namespace orvix_desktop
