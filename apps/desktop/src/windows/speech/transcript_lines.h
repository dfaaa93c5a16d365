// The lines of a call's transcript as every transcript view draws them: the transcript window,
// the call window's side panel and a past call's Transcript tab. A said line is a chat bubble
// (the user's own on the right in translucent blue, everyone else's on the left, interim lines
// fainter), with a label (speaker and time) where a speaker's run starts; the call's events are
// plain rows between them.
//
// Usage (main thread):
//   FollowedList followed = follow_transcript_list(app, call.transcript);   // once, per view
//   ... kept in the view; in render:
//   parent.child(transcript_list(app, followed.list, call.transcript).size_full());
//
// Pure functions of the Transcript apart from `follow_transcript_list`, whose subscription
// keeps the list state in step with the Transcript's changes until it is dropped.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "apps/desktop/src/state/transcript/transcript.h"
#include "platform/kit/element.h"
#include "platform/kit/entity.h"
#include "platform/kit/list_state.h"
#include "platform/kit/subscription.h"

namespace kit {
class App;
}

namespace orvix_desktop::speech {

// Pixels of items rendered beyond each edge of the list.
inline constexpr float kTranscriptOverdraw = 400;

struct FollowedList {
  kit::ListState list;
  kit::Subscription subscription;  // applies each change of the Transcript as a splice
};

// A list state for the Transcript's items that follows its changes, so the list keeps its
// scroll position and the heights of unchanged items.
[[nodiscard]] FollowedList follow_transcript_list(
    kit::App& app, const kit::Entity<transcript::Transcript>& transcript);

// The scrolling list of the Transcript's items over `list`; only the items in view, and the
// overdraw, are rendered. A list that missed changes takes new items at the end (and starts
// afresh when items went).
[[nodiscard]] kit::Element transcript_list(kit::App& app, kit::ListState list,
                                           kit::Entity<transcript::Transcript> transcript);

// One said line as a bubble, with the label above it when given.
[[nodiscard]] kit::Element render_transcript_line(std::string text, bool mine, bool interim,
                                                  std::optional<std::string> label);
// Item `index` of the transcript: an event row or a said line; past the end, an empty element.
[[nodiscard]] kit::Element render_transcript_item(const transcript::Transcript& transcript,
                                                  std::size_t index);
// The label of the said line at `index` when it opens a run of one speaker's lines, else none.
[[nodiscard]] std::optional<std::string> transcript_line_label(
    const transcript::Transcript& transcript, std::size_t index);
// "[{time}] {speaker}: {text}" per said line (events left out), joined by "\n".
[[nodiscard]] std::string transcript_copy_text(const transcript::Transcript& transcript);

}  // namespace orvix_desktop::speech
