// The Recordings tab of a past call: one row per recording with what was recorded and buttons
// to open the file, show it in its folder and open the folder of separate voices.
//
// Built on the UI thread at every render of the home window; each row checks its files on disk
// again (recording_files.h). The buttons' handlers own copies of the paths they open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/store/history.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::home {

// Walks the recordings of one call, one row per step.
struct RecordingRows {
  std::span<const orvix_core::store::RecordingFile> remaining;
  std::size_t index = 0;          // of the next row, from 0
  std::int64_t call_started = 0;  // 0 for a call without a start
};

// The row of the next recording, or none when no recording is left.
[[nodiscard]] std::optional<kit::Element> next_recording_row(RecordingRows& rows);

// The tab's body: the rows in a column, or the empty state without recordings.
[[nodiscard]] kit::Element render_recordings_tab(
    const std::vector<orvix_core::store::RecordingFile>& recordings, std::int64_t call_started);

}  // namespace orvix_desktop::home
