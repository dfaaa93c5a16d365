/*
 * Turns a Transcript into list rows and into plain text for copying. A view calls
 * follow_transcript_list once and keeps the result, then passes its list to transcript_list on
 * render. That list asks render_transcript_item for one index at a time, which picks an event row,
 * a bubble or an empty element. Rows hold no state of their own: they are rebuilt from the
 * Transcript, while the ListState knows just the item count and is kept in step by splices.
 */
#include "apps/desktop/src/windows/speech/transcript_lines.h"

#include <fmt/format.h>

#include "apps/desktop/src/state/call/history_texts.h"
#include "apps/desktop/src/state/call/text_helpers.h"
#include "apps/desktop/src/ui/call_event_line.h"
#include "apps/desktop/src/ui/palette.h"
#include "platform/kit/app.h"

namespace orvix_desktop::speech {
namespace {

namespace palette = ui::palette;
using transcript::SpokenLine;
using transcript::Transcript;

// The time of a line as the call shows it: the clock time when the call has a start, else the
// time since it.
std::string line_time(const Transcript& transcript, const SpokenLine& line) {
  const auto start = static_cast<std::int64_t>(transcript.started);
  // The start is in seconds and at_ms in milliseconds, hence the factor 1000: a start of 1000 and
  // a line at 1065000 give an offset of 65000 ms. Without a positive start the offset is 0.
  const std::int64_t offset = start > 0 ? static_cast<std::int64_t>(line.at_ms) - start * 1000 : 0;
  return home::format_clock_or_elapsed(start, offset);
}

std::string name_word(const std::string& name) {
  // A name without a first word is shown whole, so the label does not go blank for it.
  const std::string_view word = call::first_word(name);
  return word.empty() ? name : std::string(word);
}

}  // namespace

FollowedList follow_transcript_list(kit::App& app,
                                    const kit::Entity<transcript::Transcript>& transcript) {
  // The count is taken before subscribing, so the splices that follow build on the right length.
  // The callback edits its own copy of the ListState, which relies on copies sharing one state.
  kit::ListState list(app.read(transcript).entries.size(), kTranscriptOverdraw);
  kit::Subscription subscription = app.subscribe<transcript::TranscriptChange>(
      transcript.id(), [list](const transcript::TranscriptChange& change, kit::App&) mutable {
        // Replaces the range from start up to start + removed with count new items. In a list of
        // 10, start 5, removed 1 and count 2 swap item 5 for two items and leave 11.
        list.splice(change.start, change.start + change.removed, change.count);
      });
  return FollowedList{.list = std::move(list), .subscription = std::move(subscription)};
}

kit::Element transcript_list(kit::App& app, kit::ListState list,
                             kit::Entity<transcript::Transcript> transcript) {
  const std::size_t count = app.read(transcript).entries.size();
  if (count > list.item_count()) {
    // Appends what is missing: with 8 items known and 10 present this is splice(8, 8, 2), which
    // leaves the first 8 alone. A smaller count does not tell which items went, so that case
    // resets.
    list.splice(list.item_count(), list.item_count(), count - list.item_count());
  } else if (count < list.item_count()) {
    list.reset(count);
  }
  // The Transcript is read again for each item drawn. The closure holds app by reference, so app
  // must outlive the element.
  return kit::list(std::move(list), [&app, transcript = std::move(transcript)](std::size_t i) {
    return render_transcript_item(app.read(transcript), i);
  });
}

kit::Element render_transcript_line(std::string text, bool mine, bool interim,
                                    std::optional<std::string> label) {
  auto column = kit::div().w_full().flex_col().pt(label ? 10 : 3);
  if (mine) {
    std::move(column).items_end();
  } else {
    std::move(column).items_start();
  }
  if (label) {
    std::move(column).child(kit::div()
                                .px(4)
                                .pb(3)
                                .text_size(11)
                                .text_color(palette::kTextFaint)
                                .child(kit::text(std::move(*label))));
  }
  return std::move(column).child(kit::div()
                                     .max_w(kit::Length::percent(86))
                                     .py(6)
                                     .px(10)
                                     .rounded(12)
                                     .border(1, palette::white(0))
                                     .text_size(13)
                                     .line_height(18)
                                     .bg(mine ? palette::hex(0x4F8CFF, 0.28f) : palette::kSurface)
                                     .text_color(interim ? palette::kTextMuted : palette::kText)
                                     .child(kit::text(std::move(text))));
}

std::optional<std::string> transcript_line_label(const Transcript& transcript, std::size_t index) {
  // The entry at index must hold a line; render_transcript_item checks that before it calls.
  const SpokenLine& line = *transcript.entries.at(index).line;
  if (index > 0) {
    const transcript::TranscriptEntry& before = transcript.entries[index - 1];
    // Just the entry directly before counts, so an event between two lines of one speaker starts a
    // new run and the label shows again.
    if (before.line && before.line->speaker == line.speaker) return std::nullopt;
  }
  std::string time = line_time(transcript, line);
  if (line.own) return time;
  return fmt::format("{} \u00B7 {}", name_word(line.name), time);
}

kit::Element render_transcript_item(const Transcript& transcript, std::size_t index) {
  if (index >= transcript.entries.size()) return kit::div();
  const transcript::TranscriptEntry& entry = transcript.entries[index];
  // An event takes precedence over a line, and an entry with neither falls through to an empty
  // element.
  if (entry.event) {
    return home::call_event_line(
        entry.event->what,
        home::call_event_text(*entry.event, static_cast<std::int64_t>(transcript.started),
                              transcript.own_name));
  }
  if (!entry.line) return kit::div();
  return render_transcript_line(entry.line->text, entry.line->own, !entry.line->done,
                                transcript_line_label(transcript, index));
}

std::string transcript_copy_text(const Transcript& transcript) {
  std::string text;
  for (const transcript::TranscriptEntry& entry : transcript.entries) {
    if (!entry.line) continue;
    const SpokenLine& line = *entry.line;
    // The break goes before a line, not after it, so the text has no trailing newline.
    if (!text.empty()) text += '\n';
    text += fmt::format("[{}] {}: {}", line_time(transcript, line),
                        line.own ? transcript.own_name : line.name, line.text);
  }
  return text;
}

}  // namespace orvix_desktop::speech
