// The Transcript tab of a past call as data: its events and transcript lines merged into one
// timeline, the labels of the lines, the recordings that cover them and the texts of the rows
// around them. The element builders (past_call_transcript.h) draw it.
//
// Pure; built afresh for each render of the home window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/store/history.h"

namespace orvix_desktop::home {

struct TimelineEntry {
  enum class Kind : std::uint8_t { Event, Line };
  std::int64_t at_ms = 0;
  Kind kind = Kind::Event;
  std::size_t index = 0;  // into the call's `events` or `transcript`
  // Lines only: "{first word of who} · {time}" for others, the time alone for the user's own
  // lines; none when the line goes on from the one before it (same speaker, same `mine`).
  std::optional<std::string> label;
  bool operator==(const TimelineEntry&) const = default;
};

// Events (at `at` × 1000) and lines (at `at_ms`), sorted by time with a stable sort: at equal
// times events come first and each keeps its list order. Lines carry their labels; an event
// between two lines of one speaker gives the second a label again.
[[nodiscard]] std::vector<TimelineEntry> past_call_timeline(
    const orvix_core::store::HistoryItem& call);

// The first recording, in list order, that covers `t_ms`: from its start (`at_ms`, else `at` ×
// 1000) up to, not including, the start + its length + one second.
[[nodiscard]] const orvix_core::store::RecordingFile* covering_recording(
    const std::vector<orvix_core::store::RecordingFile>& recordings, std::int64_t t_ms);

// "Call started · 14:02".
[[nodiscard]] std::string call_started_text(const orvix_core::store::HistoryItem& call);
// "Call ended · 14:14 · 12 min".
[[nodiscard]] std::string call_ended_text(const orvix_core::store::HistoryItem& call);

// The recording bar's "0:42 / 2:05": the position and the length (`length_ms`, or the
// recording's own `duration_secs` when it is negative), as "{}:{:02}" under an hour, else
// "{}:{:02}:{:02}".
[[nodiscard]] std::string recording_bar_time(const orvix_core::store::RecordingFile& recording,
                                             std::int64_t position_ms = 0,
                                             std::int64_t length_ms = -1);

// The entry being said at `p_ms` of the call: the first whose second, from its time on,
// holds `p_ms` (start <= p < start + 1000); none when no entry does.
[[nodiscard]] std::optional<std::size_t> find_said_entry(const std::vector<TimelineEntry>& entries,
                                                         std::int64_t p_ms);

}  // namespace orvix_desktop::home
