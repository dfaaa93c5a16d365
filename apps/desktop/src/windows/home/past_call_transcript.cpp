#include "apps/desktop/src/windows/home/past_call_transcript.h"

#include <algorithm>

#include "apps/desktop/src/state/call/history_texts.h"
#include "apps/desktop/src/ui/blocks.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/call_event_line.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/ui/transcript_line.h"
#include "apps/desktop/src/windows/home/past_call_timeline.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::home {
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;
using orvix_core::store::CallEvent;
using orvix_core::store::HistoryItem;
using orvix_core::store::RecordingFile;

constexpr int kSeekSegments = 100;

// The mark beside the line being played, inset from the line's top and bottom.
constexpr float kSaidMarkInset = 4;
constexpr float kSaidMarkWidth = 3;
// The recording bar: the seek strip, the play button and the time before the strip.
constexpr float kSeekStripHeight = 6;
constexpr float kPlayButton = 32;
constexpr float kTimeWidth = 96;

// The recording of the call that `playing` plays, if any.
const RecordingFile* played_recording(const std::vector<RecordingFile>& recordings,
                                      const std::optional<PlaybackLook>& playing) {
  if (!playing) return nullptr;
  const auto it = std::find_if(recordings.begin(), recordings.end(),
                               [&](const RecordingFile& r) { return r.path == playing->path; });
  return it == recordings.end() ? nullptr : &*it;
}

}  // namespace

kit::Element render_past_call_transcript(const HistoryItem& call, std::string_view own_name,
                                         const std::optional<PlaybackLook>& playing,
                                         const RecordingBarHandlers& handlers) {
  if (call.started == 0) {
    return ui::empty_state(ui::Icon::PhoneOff, "This call didn't connect",
                           "Nobody was in it. The link still works.");
  }
  const auto started = static_cast<std::int64_t>(call.started);
  kit::Element column = kit::div();
  column.flex().flex_col();
  if (call.transcript.empty()) {
    column.child(ui::notice(ui::Icon::Captions,
                            "This call wasn't transcribed. Press Transcribe in a call, and what "
                            "everyone says shows up on its page."));
  }
  column.child(ui::timeline_row(ui::Icon::Phone, call_started_text(call)));
  const auto entries = past_call_timeline(call);
  // While a recording plays, the line said at its position in the call.
  std::optional<std::size_t> said;
  if (const RecordingFile* played = played_recording(call.recordings, playing);
      played && playing->playing) {
    said = find_said_entry(entries, played->start_ms() + playing->position_ms);
  }
  for (std::size_t n = 0; n < entries.size(); ++n) {
    const TimelineEntry& entry = entries[n];
    if (entry.kind == TimelineEntry::Kind::Event) {
      const CallEvent& event = call.events[entry.index];
      column.child(
          ui::call_event_line(event.what, call::call_event_text(event, started, own_name)));
      continue;
    }
    const auto& line = call.transcript[entry.index];
    kit::Element element = ui::render_transcript_line(line.text, line.mine, false, entry.label);
    if (const RecordingFile* recording = covering_recording(call.recordings, line.at_ms)) {
      // A line heard in a recording plays it from the line on.
      kit::Element wrapped = kit::div();
      wrapped.id({"said", n})
          .relative()
          .rounded(sizes::kRadiusMd)
          .cursor_pointer()
          .on_click([seek = handlers.seek, file = *recording, at = line.at_ms](
                        const kit::ClickEvent&, kit::Window&, kit::App& app) {
            if (seek) seek(app, file, std::max<std::int64_t>(0, at - file.start_ms()));
          });
      if (said == n) {
        wrapped.bg(palette::kPlayingLine)
            .child(kit::div()
                       .id("said-marker")
                       .absolute()
                       .left(0)
                       .top(kSaidMarkInset)
                       .bottom(kSaidMarkInset)
                       .w(kSaidMarkWidth)
                       .rounded_full()
                       .bg(palette::kPlayingMark));
      }
      element = std::move(wrapped.child(std::move(element)));
    }
    column.child(std::move(element));
  }
  column.child(ui::timeline_row(ui::Icon::PhoneOff, call_ended_text(call)));
  return column;
}

kit::Element render_recording_bar(const std::vector<RecordingFile>& recordings,
                                  const std::optional<PlaybackLook>& playing,
                                  const RecordingBarHandlers& handlers) {
  const RecordingFile* played = played_recording(recordings, playing);
  const RecordingFile& shown = played ? *played : recordings.front();
  const std::int64_t position = played ? playing->position_ms : 0;
  const std::int64_t length = played && playing->length_ms > 0
                                  ? playing->length_ms
                                  : static_cast<std::int64_t>(shown.duration_secs) * 1000;
  const bool is_playing = played && playing->playing;
  const int played_segments = length > 0 ? static_cast<int>(std::clamp<std::int64_t>(
                                               position * kSeekSegments / length, 0, kSeekSegments))
                                         : 0;
  kit::Element strip = kit::div();
  strip.flex_1().h(kSeekStripHeight).rounded_full().overflow_hidden().flex().flex_row();
  for (int i = 0; i < kSeekSegments; ++i) {
    strip.child(kit::div()
                    .id({"seek", static_cast<std::uint64_t>(i)})
                    .flex_1()
                    .h_full()
                    .cursor_pointer()
                    .bg(i < played_segments ? palette::kPlayingMark : palette::kRaised)
                    .on_click([seek = handlers.seek, file = shown, length, i](
                                  const kit::ClickEvent&, kit::Window&, kit::App& app) {
                      if (seek) seek(app, file, length * i / kSeekSegments);
                    }));
  }
  kit::Element bar = kit::div();
  bar.flex_none()
      .h(sizes::kBarHeight)
      .pl(sizes::kSpace5xl)
      .pr(sizes::kSpace5xl)
      .flex()
      .flex_row()
      .items_center()
      .gap(sizes::kSpaceLg)
      .border_widths({sizes::kHairline, 0, 0, 0}, palette::kLine)
      .child(ui::round_icon_button("play", is_playing ? ui::Icon::Pause : ui::Icon::Play,
                                   kPlayButton, ui::RoundStyle::Blue)
                 .on_click([toggle = handlers.toggle, file = shown](
                               const kit::ClickEvent&, kit::Window& window, kit::App& app) {
                   if (toggle) toggle(app, file);
                   window.refresh();
                 }))
      .child(kit::div()
                 .flex_none()
                 .w(kTimeWidth)
                 .text_size(sizes::kTextXs)
                 .text_color(palette::kTextMuted)
                 .child(kit::text(recording_bar_time(shown, position, played ? length : -1))))
      .child(std::move(strip));
  if (played && playing->failure) {
    bar.child(kit::div()
                  .flex_none()
                  .text_size(sizes::kTextXs)
                  .text_color(palette::kTranscriptFailed)
                  .child(kit::text(*playing->failure)));
  }
  return bar;
}

}  // namespace orvix_desktop::home
