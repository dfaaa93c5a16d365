/*
 * Makes the short texts for past calls, their events and the people in a room. Times come in as
 * Unix seconds and are turned into local clock times and days by local_time, and a start of 0
 * means that there is no known start. The overloads without `now` read the current time and pass
 * it on, so the others give the same text for the same input and time zone.
 */
#include "apps/desktop/src/state/call/history_texts.h"

#include <array>
#include <chrono>

#include <fmt/format.h>

#include "apps/desktop/src/services/local_time/local_time.h"

namespace orvix_desktop::call {
namespace {

using orvix_core::store::CallEventKind;

constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The built-in remainder takes the sign of `a`; this one stays within 0 to b - 1 for a positive
// `b`.
std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
  const std::int64_t r = a % b;
  return r < 0 ? r + b : r;
}

std::string join_first_words(std::span<const std::string> names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += first_word(names[i]);
  }
  return out;
}

}  // namespace


std::string format_clock_or_elapsed(std::int64_t start, std::int64_t offset_ms) {
  if (start != 0) {
    // Rounds down for negative offsets too, where plain division would round towards zero: -1500
    // ms gives -2 seconds, not -1.
    const std::int64_t secs = offset_ms >= 0 ? offset_ms / 1000 : -((-offset_ms + 999) / 1000);
    std::int64_t t = start + secs;
    if (t < 0) t = 0;
    return local_time::clock_text(t);
  }
  const std::int64_t ms = offset_ms < 0 ? 0 : offset_ms;
  // Without a start the elapsed time is shown: 754,000 ms gives "12:34", and from one hour on
  // 3,725,000 ms gives "1:02:05".
  if (ms < 3'600'000) return fmt::format("{}:{:02}", ms / 60'000, (ms / 1000) % 60);
  return fmt::format("{}:{:02}:{:02}", ms / 3'600'000, (ms / 60'000) % 60, (ms / 1000) % 60);
}

std::string format_day_label(std::int64_t time, std::int64_t now) {
  const std::int64_t day = local_time::local_day_number(time);
  const std::int64_t diff = local_time::local_day_number(now < 0 ? 0 : now) - day;
  if (diff == 0) return "Today";
  if (diff == 1) return "Yesterday";
  // Day 0, 1 January 1970, was a Thursday, index 4, hence the shift. Day -5 gives -1, which
  // floor_mod turns into 6, Saturday. Seven days back would repeat today's weekday name, so from
  // there on, and for days in the future, the date is used.
  if (diff >= 2 && diff <= 6) return std::string(kWeekdays[floor_mod(day + 4, 7)]);
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
  return fmt::format("{} {}", kMonths[static_cast<unsigned>(date.month()) - 1],
                     static_cast<unsigned>(date.day()));
}

std::string format_day_label(std::int64_t time) {
  return format_day_label(time, local_time::unix_now());
}

// Parts of a unit are cut off: 119 seconds are "1 min" and 3725 are "1 h 2 min".
std::string duration_text(std::uint64_t secs) {
  if (secs < 60) return fmt::format("{} s", secs);
  if (secs < 3600) return fmt::format("{} min", secs / 60);
  return fmt::format("{} h {} min", secs / 3600, (secs % 3600) / 60);
}

std::string history_row_when(std::int64_t started, std::uint64_t duration_secs, bool short_weekday,
                             std::int64_t now) {
  if (started == 0) return "Didn't connect";
  std::string day = format_day_label(started, now);
  if (short_weekday) {
    // Only a label that is exactly a weekday is cut, "Wednesday" to "Wed"; "Today", "Yesterday"
    // and dates stay whole.
    for (std::string_view weekday : kWeekdays) {
      if (day == weekday) {
        day.resize(3);
        break;
      }
    }
  }
  return fmt::format("{} {} · {}", day, local_time::clock_text(started),
                     duration_text(duration_secs));
}

std::string history_row_when(std::int64_t started, std::uint64_t duration_secs,
                             bool short_weekday) {
  return history_row_when(started, duration_secs, short_weekday, local_time::unix_now());
}

std::string describe_call_people(std::span<const std::string> names) {
  if (names.empty()) return "just you";
  if (names.size() <= 3) return fmt::format("{} and you", join_first_words(names));
  // The user is not in `names` but counts among the others: with five names, three are shown and
  // the remaining two plus the user make "3 others".
  return fmt::format("{} and {} others", join_first_words(names.first(3)), names.size() - 2);
}

std::string describe_room_people(const orvix_core::store::Live& live) {
  if (live.names && !live.names->empty()) {
    const std::span<const std::string> names(*live.names);
    if (names.size() == 1) return std::string(first_word(names[0]));
    if (names.size() <= 3) {
      return fmt::format("{} and {}", join_first_words(names.first(names.size() - 1)),
                         first_word(names.back()));
    }
    // Here the user is not added, so five names leave "2 others". A missing or empty name list
    // falls back to the bare count below.
    return fmt::format("{} and {} others", join_first_words(names.first(3)), names.size() - 3);
  }
  if (live.count == 1) return "1 person";
  return fmt::format("{} people", live.count);
}

std::string quick_call_title(const orvix_core::store::HistoryItem* call) {
  if (call == nullptr || call->people.empty()) return "Quick call";
  return fmt::format("Quick call with {}", first_word(call->people.front()));
}

std::string_view call_event_verb(CallEventKind kind) {
  // There is no default case, so a compiler that checks enum switches can point out a kind without
  // a verb.
  switch (kind) {
    case CallEventKind::Joined:
      return "joined";
    case CallEventKind::Left:
      return "left";
    case CallEventKind::StartedSharing:
      return "started sharing";
    case CallEventKind::StoppedSharing:
      return "stopped sharing";
    case CallEventKind::StartedRecording:
      return "started recording";
    case CallEventKind::StoppedRecording:
      return "stopped recording";
    case CallEventKind::StartedTranscribing:
      return "started the transcript";
    case CallEventKind::StoppedTranscribing:
      return "stopped the transcript";
    case CallEventKind::SteppedAway:
      return "stepped away";
    case CallEventKind::CameBack:
      return "came back";
  }
  return "";
}

std::string call_event_text(const orvix_core::store::CallEvent& event, std::int64_t start,
                            std::string_view own_name) {
  const std::string_view who = event.who == own_name ? "You" : first_word(event.who);
  std::string time;
  // `at` counts seconds from the start, so without a start there is no clock time to show and the
  // text ends after the verb.
  if (start != 0)
    time =
        fmt::format(" · {}", local_time::clock_text(start + static_cast<std::int64_t>(event.at)));
  return fmt::format("{} {}{}", who, call_event_verb(event.what), time);
}

}  // namespace orvix_desktop::call
