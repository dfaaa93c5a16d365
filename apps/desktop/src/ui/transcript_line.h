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
#include <optional>
#include <string>

#include "apps/desktop/src/ui/transcript_row.h"
#include "platform/kit/elements/element.h"
#include "platform/kit/elements/list_state.h"

namespace orvix_desktop::ui {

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

}  // namespace orvix_desktop::ui
