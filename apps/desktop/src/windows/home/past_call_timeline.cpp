/*
 * Merges a call's events and spoken lines into one list ordered by time, and answers the questions
 * the page asks about that time axis: which recording covers a moment, which entry is being said,
 * and how clocks read. Entries hold an index into the call's own events or transcript instead of a
 * copy, so they are usable only together with the call they came from. Times are milliseconds from
 * the call's start, and values stored in seconds are converted with saturation.
 */
#include "apps/desktop/src/windows/home/past_call_timeline.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "apps/desktop/src/services/local_time/local_time.h"
#include "apps/desktop/src/state/call/history_texts.h"

namespace orvix_desktop::home {

using orvix_core::store::HistoryItem;
using orvix_core::store::RecordingFile;

namespace {

constexpr std::int64_t kMaxMs = std::numeric_limits<std::int64_t>::max();

// Seconds read from local.json in milliseconds, saturated: a damaged store may hold any value.
std::int64_t seconds_in_ms(std::uint64_t secs) {
  // Compared while still unsigned: a value above the signed range would turn negative in the cast,
  // and the multiplication could overflow.
  return secs >= static_cast<std::uint64_t>(kMaxMs / 1000) ? kMaxMs
                                                          : static_cast<std::int64_t>(secs) * 1000;
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // An overflow needs both operands to have the same sign, so the sign of `b` tells which end was
  // passed.
  return b > 0 ? kMaxMs : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

std::vector<TimelineEntry> past_call_timeline(const HistoryItem& call) {
  std::vector<TimelineEntry> entries;
  entries.reserve(call.events.size() + call.transcript.size());
  for (std::size_t i = 0; i < call.events.size(); ++i) {
    entries.push_back(
        {seconds_in_ms(call.events[i].at), TimelineEntry::Kind::Event, i, std::nullopt});
  }
  for (std::size_t i = 0; i < call.transcript.size(); ++i) {
    entries.push_back({call.transcript[i].at_ms, TimelineEntry::Kind::Line, i, std::nullopt});
  }
  // Events were added before lines and the sort is stable, so an event and a line at the same
  // millisecond keep the event first.
  std::ranges::stable_sort(entries, {}, &TimelineEntry::at_ms);

  const orvix_core::store::SaidLine* previous = nullptr;
  const auto started = static_cast<std::int64_t>(call.started);
  // Labels only the first line of a run by one speaker. An event breaks the run: of two lines by
  // the same person the second has no label, but with an event between them both have one.
  for (TimelineEntry& entry : entries) {
    if (entry.kind == TimelineEntry::Kind::Event) {
      previous = nullptr;
      continue;
    }
    const auto& line = call.transcript[entry.index];
    const bool goes_on =
        previous != nullptr && previous->who == line.who && previous->mine == line.mine;
    if (!goes_on) {
      const std::string time = call::format_clock_or_elapsed(started, line.at_ms);
      entry.label = line.mine ? time : fmt::format("{} · {}", call::first_word(line.who), time);
    }
    previous = &line;
  }
  return entries;
}

const RecordingFile* covering_recording(const std::vector<RecordingFile>& recordings,
                                        std::int64_t t_ms) {
  for (const RecordingFile& recording : recordings) {
    const std::int64_t start = recording.at_ms ? *recording.at_ms : seconds_in_ms(recording.at);
    // The duration is in whole seconds, so one more second covers the part it may have dropped. A
    // start of 5000 ms with 10 seconds gives an end of 16000, which itself is outside. When
    // recordings overlap, the first in the list wins.
    const std::int64_t end =
        saturating_add(saturating_add(start, seconds_in_ms(recording.duration_secs)), 1000);
    if (start <= t_ms && t_ms < end) return &recording;
  }
  return nullptr;
}

std::string call_started_text(const HistoryItem& call) {
  return fmt::format("Call started · {}",
                     local_time::clock_text(static_cast<std::int64_t>(call.started)));
}

std::string call_ended_text(const HistoryItem& call) {
  const auto end = static_cast<std::int64_t>(call.started + call.duration_secs);
  return fmt::format("Call ended · {} · {}", local_time::clock_text(end),
                     call::duration_text(call.duration_secs));
}

namespace {

// Hours appear from 3600 seconds on: 65 gives "1:05" and 3605 gives "1:00:05".
std::string clock_of(std::uint64_t secs) {
  return secs < 3600 ? fmt::format("{}:{:02}", secs / 60, secs % 60)
                     : fmt::format("{}:{:02}:{:02}", secs / 3600, (secs % 3600) / 60, secs % 60);
}

}  // namespace

std::string recording_bar_time(const RecordingFile& recording, std::int64_t position_ms,
                               std::int64_t length_ms) {
  // A negative length means the player's length is not known, and the stored duration is used. The
  // position is held between 0 and the length: 83500 ms in a recording of 82000 ms reads "1:22 /
  // 1:22".
  const std::uint64_t length = length_ms < 0 ? recording.duration_secs
                                             : static_cast<std::uint64_t>(length_ms / 1000);
  const auto position = static_cast<std::uint64_t>(std::max<std::int64_t>(position_ms, 0) / 1000);
  return fmt::format("{} / {}", clock_of(std::min(position, length)), clock_of(length));
}

std::optional<std::size_t> find_said_entry(const std::vector<TimelineEntry>& entries,
                                           std::int64_t p_ms) {
  for (std::size_t n = 0; n < entries.size(); ++n) {
    const std::int64_t start = entries[n].at_ms;
    // An entry counts as being said for one second from its start. At 5400 ms an entry from 4600
    // matches, and it is returned even if another began at 5200, since the earliest match wins.
    // Events can match as well as lines.
    if (start <= p_ms && p_ms - start < 1000) return n;
  }
  return std::nullopt;
}

}  // namespace orvix_desktop::home
