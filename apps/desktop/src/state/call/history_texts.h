// The short English texts of the call history: when a call was and how long it lasted, who was
// in it, who is in a room now, what a one-time call is called and what a timeline event says.
//
// Clock times are 24-hour and local at the moment they name (local_time.h). A call's start of 0
// means the call never connected (or the caller has no start). People are named by the first
// word of their display name. Pure functions of their arguments, the system clock and the time
// zone; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "apps/desktop/src/state/call/text_helpers.h"
#include "core/store/history.h"
#include "core/store/live.h"

namespace orvix_desktop::call {

// A name's first word, as the call shows it.
using call::first_word;

// The clock time of `start` + `offset_ms` (rounded down to the second, never before 1970) when
// the call has a start; else the time elapsed since the start, "{}:{:02}" or "{}:{:02}:{:02}",
// with a negative offset counting as 0.
[[nodiscard]] std::string format_clock_or_elapsed(std::int64_t start, std::int64_t offset_ms);

// The day heading of `time` as seen on the day of `now`: "Today", "Yesterday", a weekday name
// for 2 to 6 days back, else "Mar 7" (also for days after today).
[[nodiscard]] std::string format_day_label(std::int64_t time, std::int64_t now);
[[nodiscard]] std::string format_day_label(std::int64_t time);

// A length: "{} s" under a minute, "{} min" under an hour, else "{} h {} min".
[[nodiscard]] std::string duration_text(std::uint64_t secs);

// "Didn't connect" for `started` 0; else "{day} {clock} · {length}". With `short_weekday` the
// weekday names are cut to three letters.
[[nodiscard]] std::string history_row_when(std::int64_t started, std::uint64_t duration_secs,
                                           bool short_weekday, std::int64_t now);
[[nodiscard]] std::string history_row_when(std::int64_t started, std::uint64_t duration_secs,
                                           bool short_weekday);

// Who was in a call with the user: "just you", "Anna and you", "Anna, Ben and you",
// "Anna, Ben, Cleo and 3 others". `names` never holds the user.
[[nodiscard]] std::string describe_call_people(std::span<const std::string> names);

// Who is in a room's call now: "Anna", "Anna and Ben", "Anna, Ben, Cleo and 2 others"; without
// names "1 person" or "{} people".
[[nodiscard]] std::string describe_room_people(const orvix_core::store::Live& live);

// "Quick call", or "Quick call with {}" with the first word of the first person.
[[nodiscard]] std::string quick_call_title(const orvix_core::store::HistoryItem* call);

// The verb of a timeline event: "joined", "started the transcript", ...
[[nodiscard]] std::string_view call_event_verb(orvix_core::store::CallEventKind kind);

// One timeline line: "You joined · 14:02", "Anna stepped away". "You" only when `who` is the
// user's whole display name; the time part only when the call has a start.
[[nodiscard]] std::string call_event_text(const orvix_core::store::CallEvent& event,
                                          std::int64_t start, std::string_view own_name);

}  // namespace orvix_desktop::call
