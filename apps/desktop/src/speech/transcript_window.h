// The transcript window: a small floating window that shows the live transcript of the current
// call as a chat, the call's events between the lines, who transcribes, and a menu that copies
// the transcript, hands the transcription over or stops it for everyone.
//
// Usage (start-up, main thread):
//   speech::register_transcript_window_view(app);   // the call windows' "transcript" opener
//
// The window manager opens and closes the window after each change of the call; the view lives
// as long as its window. It observes the Call (its status line) and the call's Transcript (its
// list, which follows the Transcript's changes and keeps its scroll position). Main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/src/call/call.h"
#include "apps/desktop/src/transcript/transcript.h"
#include "platform/kit/context.h"
#include "platform/kit/element.h"
#include "platform/kit/entity.h"
#include "platform/kit/list_state.h"
#include "platform/kit/subscription.h"

namespace kit {
class App;
class Window;
}  // namespace kit

namespace orvix_desktop::speech {

struct TranscriptWindow {
  kit::Entity<call::Call> call;
  kit::Entity<transcript::Transcript> transcript;
  std::string status;  // under the title; follows the Call
  kit::ListState list{0, 400};
  bool menu_open = false;
  std::vector<kit::Subscription> subscriptions;

  kit::Element render(kit::Window& window, kit::Context<TranscriptWindow>& cx);
};

// Sets the call windows' "transcript" opener to this window.
void register_transcript_window_view(kit::App& app);

// One said line as a bubble: the user's own on the right, interim lines in a fainter colour,
// with the label (speaker and time) above it when given.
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

// The menu's actions; each closes the menu.
void copy_transcript(TranscriptWindow& view, kit::Context<TranscriptWindow>& cx);
void stop_transcript_for_everyone(TranscriptWindow& view, kit::Context<TranscriptWindow>& cx);
void hand_transcript_over(TranscriptWindow& view, std::string identity,
                          kit::Context<TranscriptWindow>& cx);

}  // namespace orvix_desktop::speech
