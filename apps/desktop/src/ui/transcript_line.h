// A call's transcript as every transcript view draws it: the transcript window, the call
// window's side panel and a past call's Transcript tab. A said line is a chat bubble (the
// user's own on the right in translucent blue, everyone else's on the left, interim lines
// fainter), with a label (speaker and time) where a speaker's run starts; the call's events are
// plain rows between them. Drawn from plain values: a live call's Transcript gives its rows
// through state/call/transcript_rows.h, a past call through its timeline.
//
// Main thread, inside a render.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/store/history.h"
#include "platform/kit/element.h"
#include "platform/kit/list_state.h"

namespace orvix_desktop::speech {

// Pixels of rows rendered beyond each edge of the list.
inline constexpr float kTranscriptOverdraw = 400;

// One row of a transcript: a call event (its kind; `text` says it), or a said line.
struct TranscriptRow {
  std::optional<orvix_core::store::CallEventKind> event;
  std::string text;
  bool mine = false;
  bool interim = false;
  std::optional<std::string> label;  // on a said line that opens a run of one speaker's lines
};

// The row at an index; nothing past the end.
using TranscriptRowAt = std::function<std::optional<TranscriptRow>(std::size_t index)>;

// The scrolling list of `count` rows over `list`; only the rows in view, and the overdraw, are
// rendered. A list that missed changes takes new rows at the end (and starts afresh when rows
// went).
[[nodiscard]] kit::Element transcript_list(kit::ListState list, std::size_t count,
                                           TranscriptRowAt row_at);

// One said line as a bubble, with the label above it when given.
[[nodiscard]] kit::Element render_transcript_line(std::string text, bool mine, bool interim,
                                                  std::optional<std::string> label);
// An event row or a said line; nothing: an empty element.
[[nodiscard]] kit::Element render_transcript_row(std::optional<TranscriptRow> row);

}  // namespace orvix_desktop::speech
