/*
 * Builds the transcript page of a finished call and the recording bar. The page merges events and
 * spoken lines through past_call_timeline, whose entries carry only a kind and an index, so the
 * texts are looked up in the call itself while rendering. Both functions build fresh elements from
 * the data passed in and keep no state between renders.
 */
#include "apps/desktop/src/home/past_call_transcript.h"

#include "apps/desktop/src/home/call_event_line.h"
#include "apps/desktop/src/home/past_call_timeline.h"
#include "apps/desktop/src/speech/transcript_lines.h"
#include "apps/desktop/src/ui/blocks.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/palette.h"
#include "platform/kit/window.h"

namespace orvix_desktop::home {
namespace {

namespace palette = ui::palette;
using orvix_core::store::HistoryItem;

// The segments share the strip equally, so each covers one hundredth of its width.
constexpr int kSeekSegments = 100;

}  // namespace

kit::Element render_past_call_transcript(const HistoryItem& call, std::string_view own_name) {
  // A start of 0 means the call never connected, so there is no timeline to frame and the page
  // ends here.
  if (call.started == 0) {
    return ui::empty_state(ui::Icon::PhoneOff, "This call didn't connect",
                           "Nobody was in it. The link still works.");
  }
  const auto started = static_cast<std::int64_t>(call.started);
  kit::Element column = kit::div();
  column.flex().flex_col();
  // The notice doesn't replace the timeline: a call without a transcript still shows its start,
  // its events and its end below it.
  if (call.transcript.empty()) {
    column.child(ui::notice(ui::Icon::Captions,
                            "This call wasn't transcribed. Press Transcribe in a call, and what "
                            "everyone says shows up on its page."));
  }
  column.child(ui::timeline_row(ui::Icon::Phone, call_started_text(call)));
  const auto entries = past_call_timeline(call);
  for (std::size_t n = 0; n < entries.size(); ++n) {
    // The kind decides which list the index belongs to: index 2 is the third event for an Event
    // entry, and otherwise the third transcript line.
    const TimelineEntry& entry = entries[n];
    if (entry.kind == TimelineEntry::Kind::Event) {
      column.child(call_event_line(call.events[entry.index], started, own_name));
      continue;
    }
    const auto& line = call.transcript[entry.index];
    kit::Element element = speech::render_transcript_line(line.text, line.mine, false, entry.label);
    // A null result means that no recording covers the moment of this line, which then stays
    // plain, without the pointer cursor. The wrapper's id uses the position in the merged
    // timeline, so it is unique within the column.
    if (covering_recording(call.recordings, line.at_ms) != nullptr) {
      // Lines heard in a recording point at it; playing comes later.
      element = kit::div()
                    .id({"said", n})
                    .cursor_pointer()
                    .on_click([](const kit::ClickEvent&, kit::Window&, kit::App&) {})
                    .child(std::move(element));
    }
    column.child(std::move(element));
  }
  column.child(ui::timeline_row(ui::Icon::PhoneOff, call_ended_text(call)));
  return column;
}

// Reads the first recording for its time text, so an empty list must be ruled out by the caller.
kit::Element render_recording_bar(const std::vector<orvix_core::store::RecordingFile>& recordings) {
  kit::Element strip = kit::div();
  strip.flex_1().h(6).rounded_full().overflow_hidden().flex().flex_row();
  for (int i = 0; i < kSeekSegments; ++i) {
    strip.child(kit::div()
                    .id({"seek", static_cast<std::uint64_t>(i)})
                    .flex_1()
                    .h_full()
                    .cursor_pointer()
                    .bg(palette::hex(0x2C2F38))
                    .on_click([](const kit::ClickEvent&, kit::Window&, kit::App&) {}));
  }
  return kit::div()
      .flex_none()
      .h(52)
      .pl(28)
      .pr(28)
      .flex()
      .flex_row()
      .items_center()
      .gap(12)
      .border_widths({1, 0, 0, 0}, palette::hex(0x24262D))
      .child(ui::round_icon_button("play", ui::Icon::Play, 32, ui::RoundStyle::Blue)
                 .on_click([](const kit::ClickEvent&, kit::Window& window, kit::App&) {
                   window.refresh();
                 }))
      .child(kit::div()
                 .flex_none()
                 .w(96)
                 .text_size(12)
                 .text_color(palette::kTextMuted)
                 .child(kit::text(recording_bar_time(recordings.front()))))
      .child(std::move(strip));
}

}  // namespace orvix_desktop::home
