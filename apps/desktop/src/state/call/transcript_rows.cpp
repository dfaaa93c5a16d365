/*
 * Presents the Transcript's entries as list rows, speaker labels and text to copy. The function
 * from `transcript_rows` reads the entity anew at each call and passes it to `transcript_row`,
 * which gets its label from `transcript_line_label`. The copied text walks the entries itself but
 * formats times the same way. The followed list holds no text, only a row count kept in step by
 * replaying each change.
 */
#include "apps/desktop/src/state/call/transcript_rows.h"

#include <fmt/format.h>

#include "apps/desktop/src/state/call/history_texts.h"
#include "apps/desktop/src/state/call/text_helpers.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call {
namespace {

using transcript::SpokenLine;
using transcript::Transcript;

// The time of a line as the call shows it: the clock time when the call has a start, else the
// time since it.
std::string line_time(const Transcript& transcript, const SpokenLine& line) {
  const auto start = static_cast<std::int64_t>(transcript.started);
  // `started` is in seconds and `at_ms` in milliseconds: a start of 1,000 and a line at 1,005,000
  // give an offset of 5,000.
  const std::int64_t offset = start > 0 ? static_cast<std::int64_t>(line.at_ms) - start * 1000 : 0;
  return call::format_clock_or_elapsed(start, offset);
}

// Falls back to the whole name when no first word is found.
std::string name_word(const std::string& name) {
  const std::string_view word = call::first_word(name);
  return word.empty() ? name : std::string(word);
}

}  // namespace

FollowedList follow_transcript_list(kit::App& app,
                                    const kit::Entity<transcript::Transcript>& transcript) {
  // Splices build on this count, so no change may come between reading it and subscribing.
  kit::ListState list(app.read(transcript).entries.size(), ui::kTranscriptOverdraw);
  kit::Subscription subscription = app.subscribe<transcript::TranscriptChange>(
      transcript.id(), [list](const transcript::TranscriptChange& change, kit::App&) mutable {
        // The second argument is the end of the replaced range, not a length. At index 4 an insert
        // is (4, 4, 1), a replacement (4, 5, 1) and a removal (4, 5, 0).
        list.splice(change.start, change.start + change.removed, change.count);
      });
  return FollowedList{.list = std::move(list), .subscription = std::move(subscription)};
}

std::optional<ui::TranscriptRow> transcript_row(const Transcript& transcript, std::size_t index) {
  if (index >= transcript.entries.size()) return std::nullopt;
  const transcript::TranscriptEntry& entry = transcript.entries[index];
  if (entry.event) {
    return ui::TranscriptRow{
        .event = entry.event->what,
        .text = call::call_event_text(*entry.event, static_cast<std::int64_t>(transcript.started),
                                      transcript.own_name),
    };
  }
  // The label below dereferences the line, so an entry without one must stop here.
  if (!entry.line) return std::nullopt;
  return ui::TranscriptRow{.text = entry.line->text,
                           .mine = entry.line->own,
                           .interim = !entry.line->done,
                           .label = transcript_line_label(transcript, index)};
}

ui::TranscriptRowAt transcript_rows(kit::App& app, kit::Entity<Transcript> transcript) {
  // `app` is held by reference, so the returned function must not outlive it.
  return [&app, transcript = std::move(transcript)](std::size_t index) {
    return transcript_row(app.read(transcript), index);
  };
}

std::optional<std::string> transcript_line_label(const Transcript& transcript, std::size_t index) {
  // The entry must hold a said line: `at` checks the index, but nothing here checks the line.
  const SpokenLine& line = *transcript.entries.at(index).line;
  if (index > 0) {
    const transcript::TranscriptEntry& before = transcript.entries[index - 1];
    // Compares identities, not names. An event in between ends the run, so the same speaker is
    // labelled again after it.
    if (before.line && before.line->speaker == line.speaker) return std::nullopt;
  }
  std::string time = line_time(transcript, line);
  if (line.own) return time;
  return fmt::format("{} \u00B7 {}", name_word(line.name), time);
}

std::string transcript_copy_text(const Transcript& transcript) {
  std::string text;
  for (const transcript::TranscriptEntry& entry : transcript.entries) {
    if (!entry.line) continue;
    const SpokenLine& line = *entry.line;
    // Added before each line but the first, so the text has no trailing newline.
    if (!text.empty()) text += '\n';
    text += fmt::format("[{}] {}: {}", line_time(transcript, line),
                        line.own ? transcript.own_name : line.name, line.text);
  }
  return text;
}

}  // namespace orvix_desktop::call
