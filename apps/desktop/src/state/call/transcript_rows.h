// A live call's Transcript as the transcript views list it (ui/transcript_line.h draws the
// rows, ui/transcript_row.h holds them): each entry's row, the label where a speaker's run starts, the text "Copy transcript"
// gives, and a list state that follows the Transcript.
//
// Usage (main thread):
//   FollowedList followed = follow_transcript_list(app, call.transcript);   // once, per view
//   ... kept in the view; in render:
//   parent.child(transcript_list(followed.list, app.read(call.transcript).entries.size(),
//                                transcript_rows(app, call.transcript)).size_full());
//
// Pure functions of the Transcript apart from `follow_transcript_list`, whose subscription
// keeps the list state in step with the Transcript's changes until it is dropped.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "apps/desktop/src/state/transcript/transcript.h"
#include "apps/desktop/src/ui/transcript_row.h"
#include "platform/kit/app/entity.h"
#include "platform/kit/elements/list_state.h"
#include "platform/kit/app/subscription.h"

namespace kit {
class App;
}

namespace orvix_desktop::call {

struct FollowedList {
  kit::ListState list;
  kit::Subscription subscription;  // applies each change of the Transcript as a splice
};

// A list state for the Transcript's entries that follows its changes, so the list keeps its
// scroll position and the heights of unchanged rows.
[[nodiscard]] FollowedList follow_transcript_list(
    kit::App& app, const kit::Entity<transcript::Transcript>& transcript);

// Entry `index` of the transcript as a row: an event or a said line; nothing past the end.
[[nodiscard]] std::optional<ui::TranscriptRow> transcript_row(
    const transcript::Transcript& transcript, std::size_t index);
// The rows of the Transcript as it is when each is asked for.
[[nodiscard]] ui::TranscriptRowAt transcript_rows(kit::App& app,
                                                  kit::Entity<transcript::Transcript> transcript);
// The label of the said line at `index` when it opens a run of one speaker's lines, else none.
[[nodiscard]] std::optional<std::string> transcript_line_label(
    const transcript::Transcript& transcript, std::size_t index);
// "[{time}] {speaker}: {text}" per said line (events left out), joined by "\n".
[[nodiscard]] std::string transcript_copy_text(const transcript::Transcript& transcript);

}  // namespace orvix_desktop::call
