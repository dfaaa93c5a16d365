/*
 * Turns a line event from the engine into an entry of the call's transcript.
 * `apply_transcript_line` works out who spoke, whether the words count as the user's own and how
 * far into the call they were said, then moves the event's strings into a record.
 * `put_transcript_line` matches that record by key against the entries and inserts, replaces,
 * removes or ignores it. The Transcript emits and notifies only when a change comes back.
 */
#include "apps/desktop/src/state/call/transcript_lines.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/src/state/call/member_ops.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call {
namespace {

// The call's first connection in wall-clock milliseconds since 1970; 0 without one.
std::int64_t call_start_ms(const Call& call) {
  if (!call.started_at) return 0;
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(call.started_wall.time_since_epoch())
          .count();
  // A wall clock set before 1970 counts as no start.
  return ms < 0 ? 0 : ms;
}

}  // namespace

std::optional<transcript::TranscriptChange> put_transcript_line(transcript::Transcript& transcript,
                                                                transcript::SpokenLine line,
                                                                std::uint64_t key_ms) {
  auto& entries = transcript.entries;
  const auto kept = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) {
    return entry.line && entry.line->key == line.key;
  });
  if (kept == entries.end()) {
    // Empty text withdraws a line, and under an unknown key there is nothing to withdraw.
    if (line.text.empty()) return std::nullopt;
    const std::size_t at =
        transcript.insert({.key_ms = key_ms, .line = std::move(line), .event = std::nullopt});
    return transcript::TranscriptChange{.start = at, .removed = 0, .count = 1};
  }
  const transcript::SpokenLine& old = *kept->line;
  // A finished relayed line gives way only to a finished copy that is not relayed. An unfinished
  // direct copy is refused, so finished text never goes back to interim.
  if (old.done && !(old.revisable && !line.revisable && line.done)) return std::nullopt;
  // Taken before the erase below, which invalidates `kept`.
  const auto at = static_cast<std::size_t>(kept - entries.begin());
  if (line.text.empty()) {
    entries.erase(kept);
    return transcript::TranscriptChange{.start = at, .removed = 1, .count = 0};
  }
  *kept = {.key_ms = key_ms, .line = std::move(line), .event = std::nullopt};
  // The entry has the new `key_ms` but keeps its index: one row is swapped where it stands, with
  // no new sort.
  return transcript::TranscriptChange{.start = at, .removed = 1, .count = 1};
}

void apply_transcript_line(Call& call, orvix_core::call::event::Line& e, kit::Context<Call>& cx) {
  auto& app = cx.app();
  auto& line = e.line;
  const Member& me = app.read(call.me);
  // Lines this computer made may come without their author.
  const bool made_here =
      !line.by || *line.by == me.identity || call.engine->is_known_identity(*line.by);
  const bool speaker_is_me =
      line.speaker == me.identity || call.engine->is_known_identity(line.speaker);
  // The user's own words only from the one who transcribes now: another member cannot put
  // words into the user's mouth.
  const bool from_transcriber =
      call.transcriber &&
      (call.transcriber->is_local ? made_here : line.by && *line.by == call.transcriber->identity);
  std::string name;
  if (speaker_is_me) {
    name = me.name;
  } else {
    const auto member = find_member_by_identity(call.members, line.speaker, app);
    // A speaker who is not among the members is shown by identity.
    name = member ? member_display_name(*member, app) : line.speaker;
  }
  // Clamped before the cast, as a larger value would turn negative.
  const auto said_ms = static_cast<std::int64_t>(
      std::min<std::uint64_t>(line.at_ms, std::numeric_limits<std::int64_t>::max()));
  const std::int64_t at = said_ms - call_start_ms(call);
  // The author is part of the key, so "a/7" and "b/7" stay two lines; a line without an author
  // takes the user's identity. The moves empty the event's strings, so everything that compares
  // `line.speaker` has to come before this.
  transcript::SpokenLine record{
      .key = fmt::format("{}/{}", line.by ? *line.by : me.identity, line.id),
      .speaker = std::move(line.speaker),
      .name = std::move(name),
      .text = std::move(line.text),
      .at_ms = line.at_ms,
      .own = speaker_is_me && from_transcriber,
      .done = line.done,
      .revisable = e.relayed,
  };
  // A line said 400 ms before the start has `at` = -400 and is placed at 0; cast directly, it
  // would wrap to a huge key.
  const std::uint64_t key_ms = at < 0 ? 0 : static_cast<std::uint64_t>(at);
  app.update(call.transcript,
             [&](transcript::Transcript& t, kit::Context<transcript::Transcript>& tcx) {
               if (auto change = put_transcript_line(t, std::move(record), key_ms)) {
                 tcx.emit(*change);
                 tcx.notify();
               }
             });
}

}  // namespace orvix_desktop::call
