// A finished call leg enters the history: the record the Call emits becomes the newest
// HistoryItem (the list keeps at most 200).
//
// Pure; the Shell's handler (finished_call_handler.h) runs it on the main thread.
#pragma once

#include <chrono>

#include "apps/desktop/src/state/call/call_record.h"
#include "core/store/history.h"

namespace orvix_desktop::call {

// `started` in whole Unix seconds (0 without a start or before 1970), `ended_ms` from `now` (0
// before 1970), the duration in whole seconds, no summary.
[[nodiscard]] orvix_core::store::HistoryItem history_item_from_record(
    const call::CallRecord& record, std::chrono::system_clock::time_point now);

}  // namespace orvix_desktop::call
