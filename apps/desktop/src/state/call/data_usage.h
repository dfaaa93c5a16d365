// The data the user has spent in the running call: every connection of this call leg, plus the
// earlier legs of the same room session that the history already keeps (a leg the user stepped
// out of and back into is still one session on the media server).
//
// Main thread; reads only.
#pragma once

#include <string>
#include <vector>

#include "apps/desktop/src/state/call/call.h"
#include "core/store/history.h"

namespace orvix_desktop::call {

// "—" before the call has connected; otherwise the bytes sent and received in decimal units
// ("{} KB" rounded up, "{} MB" rounded down, "{:.1} GB"), each sum stopping at the largest 64-bit
// value. `history` is the Shell's list of past calls.
[[nodiscard]] std::string data_usage_text(
    const Call& call, const std::vector<orvix_core::store::HistoryItem>& history);

}  // namespace orvix_desktop::call
