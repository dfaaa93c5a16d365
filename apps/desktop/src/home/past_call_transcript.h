// The Transcript tab of a past call: its events and transcript lines as one timeline between
// "Call started" and "Call ended" (past_call_timeline.h), and the recording bar under it. The
// bar looks like a player but plays nothing: its position stays at 0 and its presses change
// nothing.
#pragma once

#include <string_view>
#include <vector>

#include "core/store/history.h"
#include "platform/kit/element.h"

namespace orvix_desktop::home {

[[nodiscard]] kit::Element render_past_call_transcript(const orvix_core::store::HistoryItem& call,
                                                       std::string_view own_name);

// `recordings` is not empty.
[[nodiscard]] kit::Element render_recording_bar(
    const std::vector<orvix_core::store::RecordingFile>& recordings);

}  // namespace orvix_desktop::home
