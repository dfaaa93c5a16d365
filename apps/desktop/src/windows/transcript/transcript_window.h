// The transcript window: a small floating window that shows the live transcript of the current
// call as a chat, the call's events between the lines, who transcribes, and a menu that copies
// the transcript, hands the transcription over or stops it for everyone. The window moves when
// its background is dragged and is resized with a round knob in its bottom-right corner, shown
// while the pointer is over the window.
//
// Usage (start-up, main thread):
//   transcript::register_transcript_window_view(app);   // the call windows' "transcript" opener
//
// The window manager opens and closes the window after each change of the call; the view lives
// as long as its window. It observes the Call (its status line) and the call's Transcript (its
// list, which follows the Transcript's changes and keeps its scroll position). Main thread.
#pragma once

#include <string>
#include <vector>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/transcript_rows.h"
#include "apps/desktop/src/state/transcript/transcript.h"
#include "platform/kit/app/context.h"
#include "platform/kit/elements/element.h"
#include "platform/kit/app/entity.h"
#include "platform/kit/foundation/geometry.h"
#include "platform/kit/elements/list_state.h"
#include "platform/kit/app/subscription.h"

namespace kit {
class App;
class Window;
}  // namespace kit

namespace orvix_desktop::transcript {

inline constexpr kit::Size kTranscriptWindowSize{340, 440};
inline constexpr kit::Size kTranscriptWindowMin{260, 220};
inline constexpr kit::Size kTranscriptWindowMax{900, 1200};
inline constexpr double kTranscriptWindowRadius = 16;

struct TranscriptWindow {
  kit::Entity<call::Call> call;
  kit::Entity<transcript::Transcript> transcript;
  std::string status;  // under the title; follows the Call
  kit::ListState list{0, ui::kTranscriptOverdraw};
  kit::Size size = kTranscriptWindowSize;  // the window's inner size
  bool menu_open = false;
  bool hovered = false;   // the pointer is over the window
  bool resizing = false;  // the knob is being dragged
  std::vector<kit::Subscription> subscriptions;

  kit::Element render(kit::Window& window, kit::Context<TranscriptWindow>& cx);
};

// Sets the call windows' "transcript" opener to this window.
void register_transcript_window_view(kit::App& app);

// The size a knob drag to `pointer` (window coordinates) asks for: the pointer plus half the
// knob, at least the smallest size and then at most the largest.
[[nodiscard]] kit::Size knob_drag_size(kit::Point pointer);

// Knob drag: a move with the left button held resizes the window, keeping its top-left corner,
// when the size changes by half a pixel or more; a move without it, or a release, ends the drag.
void on_resize_drag(TranscriptWindow& view, kit::Window& window, kit::Point pointer,
                    bool left_button_held, kit::Context<TranscriptWindow>& cx);
void on_resize_release(TranscriptWindow& view, kit::Context<TranscriptWindow>& cx);

// The menu's actions; each closes the menu.
void copy_transcript(TranscriptWindow& view, kit::Context<TranscriptWindow>& cx);
void stop_transcript_for_everyone(TranscriptWindow& view, kit::Context<TranscriptWindow>& cx);
void hand_transcript_over(TranscriptWindow& view, std::string identity,
                          kit::Context<TranscriptWindow>& cx);

}  // namespace orvix_desktop::transcript
