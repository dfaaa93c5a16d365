/*
 * Checks the texts that describe past calls and people in rooms: clock times, day labels,
 * durations, names and event lines, mostly as inputs paired with the exact text expected. Results
 * that depend on local time run under a ScopedTimeZone, because the functions read the zone of the
 * process. The current time is handed in where a label needs it, so no result depends on the day
 * the tests run.
 */
#include "apps/desktop/src/state/call/history_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/desktop/src/services/local_time/local_time.h"
#include "apps/desktop/tests/support/time_zone.h"

namespace orvix_desktop::call {
namespace {

using home::testing::ScopedTimeZone;
using orvix_core::store::CallEvent;
using orvix_core::store::CallEventKind;
using orvix_core::store::HistoryItem;
using orvix_core::store::Live;

constexpr std::int64_t kSummer = 1718451000;  // Sat 2024-06-15 11:30:00 UTC
constexpr std::int64_t kWinter = 1705318200;  // Mon 2024-01-15 11:30:00 UTC
constexpr std::int64_t kNow = 1718874300;     // Thu 2024-06-20 09:05:00 UTC
constexpr std::int64_t kDay = 86400;

// t is in seconds since 1970 UTC; clock is the 24-hour text expected in that zone.
struct ClockCase {
  const char* zone;
  std::int64_t t;
  const char* clock;
};

// 11:30 UTC is 13:30 in Berlin in June, at +2 h, but 12:30 in January, at +1 h. Kolkata has the
// same +5:30 in both, so it reads 17:00 twice. Time 0 in New York is 19:00 on the evening before.
TEST(LocalTime, ClockTextUsesTheOffsetInForceAtThatMoment) {
  // A summer call read in winter keeps its summer time, and the other way round.
  const std::vector<ClockCase> cases = {
      {home::testing::kUtc, kSummer, "11:30"},
      {home::testing::kUtc, kWinter, "11:30"},
      {home::testing::kBerlin, kSummer, "13:30"},
      {home::testing::kBerlin, kWinter, "12:30"},
      {home::testing::kNewYork, kSummer, "07:30"},
      {home::testing::kNewYork, kWinter, "06:30"},
      {home::testing::kKolkata, kSummer, "17:00"},
      {home::testing::kKolkata, kWinter, "17:00"},
      {home::testing::kNewYork, 0, "19:00"},
      {home::testing::kUtc, 9 * 3600 + 5 * 60, "09:05"},
  };
  for (const ClockCase& c : cases) {
    home::testing::ScopedTimeZone zone(c.zone);
    EXPECT_EQ(local_time::clock_text(c.t), c.clock) << c.zone << " " << c.t;
  }
}

// The zone is read at every use: times, day headings and "Today" follow a change of TZ made
// while the program runs, with no one calling tzset.
TEST(LocalTime, AZoneChangedWhileRunningIsInForceAtOnce) {
  // This guard is also there for the plain setenv below: it puts the zone back at the end of the
  // test, so the change does not reach later tests.
  home::testing::ScopedTimeZone restore(home::testing::kNewYork);
  EXPECT_EQ(local_time::clock_text(kSummer), "07:30");
  // Twelve hours before kNow is 21:05 UTC on 19 June. In New York that is 17:05 on the 19th, and
  // now is the 20th; in Kolkata it is already 02:35 on the 20th, so the same two times give
  // "Today" below.
  EXPECT_EQ(format_day_label(kNow - 12 * 3600, kNow), "Yesterday");
  setenv("TZ", home::testing::kKolkata, 1);
  EXPECT_EQ(local_time::clock_text(kSummer), "17:00");
  EXPECT_EQ(format_day_label(kNow - 12 * 3600, kNow), "Today");
  EXPECT_EQ(local_time::local_day_number(kNow - 12 * 3600), local_time::local_day_number(kNow));
}

// A start of 0 means there is no clock time to show, so the offset is written as elapsed time; any
// other start gives the local time at start plus offset.
TEST(HistoryTexts, ClockOrElapsed) {
  struct Case {
    std::int64_t start;
    std::int64_t offset_ms;
    const char* text;
  };
  home::testing::ScopedTimeZone zone(home::testing::kUtc);
  // Elapsed time is cut to whole seconds, and hours appear from 3,600,000 ms on. With a start of
  // 60, an offset of -1 ms is 59.999 s and must round down to second 59, "00:00"; rounding towards
  // zero would give second 60, "00:01". In the last case 11:30 plus 90 minutes is 13:00.
  const std::vector<Case> cases = {
      {0, 0, "0:00"},
      {0, 59'999, "0:59"},
      {0, 3'599'999, "59:59"},
      {0, 3'600'000, "1:00:00"},
      {0, 12 * 3'600'000 + 3 * 60'000 + 9'000, "12:03:09"},
      {0, -5'000, "0:00"},
      {60, -1, "00:00"},  // the second before the start
      {60, 0, "00:01"},
      {60, 59'999, "00:01"},
      {60, 60'000, "00:02"},
      {1, -5'000, "00:00"},  // before 1970 counts as 1970
      {kSummer, 90 * 60'000, "13:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_clock_or_elapsed(c.start, c.offset_ms), c.text)
        << c.start << " " << c.offset_ms;
  }
  home::testing::ScopedTimeZone new_york(home::testing::kNewYork);
  // 1 s less 5 s is raised to 0 before the zone is applied, giving 19:00; without that, -4 s would
  // read 18:59.
  EXPECT_EQ(format_clock_or_elapsed(1, -5'000), "19:00");
}

// The label follows the number of local days between the two times: 0 is "Today", 1 back
// "Yesterday", 2 to 6 back the weekday, anything else the date. Seven days back would repeat
// today's weekday name, so the date takes over there.
TEST(HistoryTexts, DayLabels) {
  struct Case {
    const char* zone;
    std::int64_t time;
    std::int64_t now;
    const char* label;
  };
  const std::int64_t mar13_2230 = 1710369000;  // 2024-03-13 22:30 UTC
  // Eleven and a half hours after 22:30, so 10:00 UTC on 14 March.
  const std::int64_t mar14_1000 = mar13_2230 + 11 * 3600 + 1800;
  // In these TZ strings the sign counts hours behind UTC: "EST5" is five hours behind, "XXX-2" two
  // hours ahead. At +2 h the two March times are 00:30 and 12:00 on the 14th, hence the same day.
  const std::vector<Case> cases = {
      {home::testing::kUtc, kNow - 60, kNow, "Today"},
      {home::testing::kUtc, kNow + 3600, kNow, "Today"},  // later today
      {home::testing::kUtc, kNow - kDay, kNow, "Yesterday"},
      {home::testing::kUtc, kSummer, kNow, "Saturday"},
      {home::testing::kUtc, kNow - 6 * kDay, kNow, "Friday"},
      {home::testing::kUtc, kNow - 7 * kDay, kNow, "Jun 13"},  // a week back: the date
      {home::testing::kUtc, kNow + kDay, kNow, "Jun 21"},      // tomorrow: the date
      {home::testing::kUtc, kWinter, kNow, "Jan 15"},
      {home::testing::kUtc, 0, kNow, "Jan 1"},
      {"EST5", 0, kNow, "Dec 31"},
      // Local midnight decides: at +2 h, 22:30 UTC already belongs to the next day.
      {"XXX-2", mar13_2230, mar14_1000, "Today"},
      {home::testing::kUtc, mar13_2230, mar14_1000, "Yesterday"},
      // Late evening in New York is already the next day in UTC.
      {home::testing::kNewYork, kNow - 12 * 3600, kNow, "Yesterday"},
      {home::testing::kKolkata, kNow - 12 * 3600, kNow, "Today"},
  };
  for (const Case& c : cases) {
    home::testing::ScopedTimeZone zone(c.zone);
    EXPECT_EQ(format_day_label(c.time, c.now), c.label) << c.zone << " " << c.time;
  }
}

TEST(HistoryTexts, RowWhenAndDurations) {
  home::testing::ScopedTimeZone zone(home::testing::kBerlin);
  // A start of 0 wins over the duration: the 500 seconds are not shown.
  EXPECT_EQ(history_row_when(0, 500, true, kNow), "Didn't connect");
  // 08:05 UTC is 10:05 in Berlin in June. Durations are in seconds below 60, then in whole minutes
  // rounded down, so 119 is still 1 min; from 3600 on hours and minutes are shown, and 8100 is 2 h
  // 15 min.
  EXPECT_EQ(history_row_when(kNow - 3600, 59, false, kNow), "Today 10:05 · 59 s");
  EXPECT_EQ(history_row_when(kNow - 3600, 60, false, kNow), "Today 10:05 · 1 min");
  EXPECT_EQ(history_row_when(kNow - 3600, 119, false, kNow), "Today 10:05 · 1 min");
  EXPECT_EQ(history_row_when(kNow - 3600, 3599, false, kNow), "Today 10:05 · 59 min");
  EXPECT_EQ(history_row_when(kNow - 3600, 3600, false, kNow), "Today 10:05 · 1 h 0 min");
  EXPECT_EQ(history_row_when(kNow - 3600, 8100, false, kNow), "Today 10:05 · 2 h 15 min");
  // "Yesterday" and dates stay whole in the short form.
  EXPECT_EQ(history_row_when(kNow - kDay, 45, true, kNow), "Yesterday 11:05 · 45 s");
  // Three days before Thursday the 20th, so the label is a weekday, the one kind that the short
  // form abbreviates.
  const std::int64_t monday = kNow - 3 * kDay;
  EXPECT_EQ(history_row_when(monday, 45, true, kNow), "Mon 11:05 · 45 s");
  EXPECT_EQ(history_row_when(monday, 45, false, kNow), "Monday 11:05 · 45 s");
  // The January call is read at +1 h although now lies in summer time, so 11:30 UTC shows as
  // 12:30.
  EXPECT_EQ(history_row_when(kWinter, 45, true, kNow), "Jan 15 12:30 · 45 s");
}

TEST(HistoryTexts, FirstWords) {
  EXPECT_EQ(first_word("Anna Berg"), "Anna");
  EXPECT_EQ(first_word("  Anna"), "Anna");
  EXPECT_EQ(first_word("Zoë\u00A0Ng"), "Zoë");              // no-break space
  EXPECT_EQ(first_word("\u3000Kenji\u3000Sato"), "Kenji");  // ideographic space
  // With no word to find, the text comes back unchanged, so a name made of spaces does not turn
  // into an empty one.
  EXPECT_EQ(first_word("   "), "   ");
  EXPECT_EQ(first_word(""), "");
}

// Up to three names are all listed, with "you" added. From four on the user is counted among the
// others: four names leave one unlisted, plus the user makes 2.
TEST(HistoryTexts, CallPeople) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(describe_call_people(Names{}), "just you");
  EXPECT_EQ(describe_call_people(Names{"Anna Berg"}), "Anna and you");
  EXPECT_EQ(describe_call_people(Names{"Anna", "Ben"}), "Anna, Ben and you");
  EXPECT_EQ(describe_call_people(Names{"Anna", "Ben", "Cleo"}), "Anna, Ben, Cleo and you");
  EXPECT_EQ(describe_call_people(Names{"A", "B", "C", "D"}), "A, B, C and 2 others");
  EXPECT_EQ(describe_call_people(Names{"Anna", "Ben", "Cleo", "D", "E"}),
            "Anna, Ben, Cleo and 3 others");
  // The two spaces of the blank name are kept and followed by " and you", which gives three in a
  // row.
  EXPECT_EQ(describe_call_people(Names{"  "}), "   and you");
}

// Unlike the texts for a past call, these do not add the user: four names leave 1 other, not 2.
// Without names the count alone is shown.
TEST(HistoryTexts, RoomPeople) {
  auto live = [](std::uint64_t count, std::optional<std::vector<std::string>> names) {
    Live l;
    l.count = count;
    l.names = std::move(names);
    return l;
  };
  EXPECT_EQ(describe_room_people(live(1, {{"Anna Berg"}})), "Anna");
  EXPECT_EQ(describe_room_people(live(2, {{"Anna", "Ben"}})), "Anna and Ben");
  EXPECT_EQ(describe_room_people(live(3, {{"Anna", "Ben", "Cleo"}})), "Anna, Ben and Cleo");
  EXPECT_EQ(describe_room_people(live(4, {{"A", "B", "C", "D"}})), "A, B, C and 1 others");
  EXPECT_EQ(describe_room_people(live(5, {{"Anna", "Ben", "Cleo", "D", "E"}})),
            "Anna, Ben, Cleo and 2 others");
  EXPECT_EQ(describe_room_people(live(1, std::nullopt)), "1 person");
  // An empty list is treated like a missing one and falls back to the count.
  EXPECT_EQ(describe_room_people(live(0, std::vector<std::string>{})), "0 people");
  EXPECT_EQ(describe_room_people(live(7, std::nullopt)), "7 people");
}

// A missing call and a call without people get the same plain title. With people, the first one's
// first word is used and the rest go unmentioned.
TEST(HistoryTexts, QuickCallTitles) {
  HistoryItem call;
  EXPECT_EQ(quick_call_title(nullptr), "Quick call");
  EXPECT_EQ(quick_call_title(&call), "Quick call");
  call.people = {"Anna Berg", "Ben"};
  EXPECT_EQ(quick_call_title(&call), "Quick call with Anna");
}

TEST(HistoryTexts, EventLines) {
  home::testing::ScopedTimeZone zone(home::testing::kUtc);
  // 14:00 UTC. Event times are seconds from this start, so 120 becomes 14:02. With a start of 0,
  // as in the second check, the line has no time at all.
  const std::int64_t start = 14 * 3600;
  EXPECT_EQ(call_event_text(CallEvent{120, "Anna", CallEventKind::Joined}, start, "Anna"),
            "You joined · 14:02");
  // "You" only for the whole display name.
  EXPECT_EQ(call_event_text(CallEvent{0, "Anna Berg", CallEventKind::SteppedAway}, 0, "Anna"),
            "Anna stepped away");
  EXPECT_EQ(
      call_event_text(CallEvent{60, "Ben", CallEventKind::StartedTranscribing}, start, "Anna"),
      "Ben started the transcript · 14:01");
}

}  // namespace
}  // namespace orvix_desktop::call
