/*
 * Checks how a finished call is turned into the rows and texts of its history. The cases build a
 * HistoryItem or a list of recordings and compare exact results: events and transcript lines
 * merged by time, start and end texts, the recording that covers a moment, the playback bar's text
 * and the entry at a playback position. Events and recording starts come in whole seconds while
 * lines and positions are in milliseconds, so many values sit right on the edge of a second. Where
 * a clock time is expected, a ScopedTimeZone fixes the local zone first.
 */
#include "apps/desktop/src/windows/home/past_call_timeline.h"

#include <gtest/gtest.h>

#include <limits>

#include "apps/desktop/tests/windows/home/store_fixture.h"
#include "apps/desktop/tests/support/time_zone.h"

namespace orvix_desktop::home {
namespace {

using orvix_core::store::CallEvent;
using orvix_core::store::CallEventKind;
using orvix_core::store::HistoryItem;
using orvix_core::store::RecordingFile;
using orvix_core::store::SaidLine;
using Kind = TimelineEntry::Kind;

constexpr std::uint64_t kStart = 14 * 3600;  // 14:00 UTC on 1970-01-01

// Event times are seconds after the call's start, line times are milliseconds after it. Both
// vectors replace whatever the fixture put into the item.
HistoryItem call_with(std::vector<CallEvent> events, std::vector<SaidLine> lines) {
  HistoryItem call = testing::past_call("r", kStart, 1);
  call.events = std::move(events);
  call.transcript = std::move(lines);
  return call;
}

TEST(PastCallTimeline, EventsFirstAtEqualTimesAndLabelsOnSpeakerChanges) {
  testing::ScopedTimeZone zone(testing::kUtc);
  const HistoryItem call = call_with({{0, "Anna", CallEventKind::Joined},
                                      {0, "Ben", CallEventKind::Joined},
                                      {90, "Anna", CallEventKind::SteppedAway}},
                                     {{0, "Ben Ray", false, "hi"},
                                      {30'000, "Ben Ray", false, "how are you"},
                                      {60'000, "Ben Ray", false, "still there?"},
                                      {70'000, "Anna", true, "yes"},
                                      {80'000, "Anna", true, "sorry"},
                                      {80'000, "Anna", false, "an echo of my name"},
                                      {95'000, "Ben Ray", false, "bye"},
                                      {100'000, "Ben Ray", false, "see you"}});
  // The third field indexes call.events or call.transcript, depending on the kind. A label has the
  // first word of the name and the minute: 70'000 ms after 14:00:00 is 14:01:10, so "14:01". The
  // line at 60'000 also falls in 14:01 but gets no label, because the same speaker goes on and a
  // new minute alone starts none.
  const std::vector<TimelineEntry> expected = {
      {0, Kind::Event, 0, std::nullopt},
      {0, Kind::Event, 1, std::nullopt},
      {0, Kind::Line, 0, "Ben · 14:00"},
      {30'000, Kind::Line, 1, std::nullopt},
      {60'000, Kind::Line, 2, std::nullopt},
      {70'000, Kind::Line, 3, "14:01"},  // the user's own: the time alone
      {80'000, Kind::Line, 4, std::nullopt},
      {80'000, Kind::Line, 5, "Anna · 14:01"},  // same name, not `mine`: a new label
      {90'000, Kind::Event, 2, std::nullopt},
      {95'000, Kind::Line, 6, "Ben · 14:01"},  // after an event: a label again
      {100'000, Kind::Line, 7, std::nullopt},
  };
  EXPECT_EQ(past_call_timeline(call), expected);
}

TEST(PastCallTimeline, CallWithoutStartShowsElapsedTimes) {
  HistoryItem call = call_with({}, {{-2'000, "   ", false, "early"}, {61'000, "Ann", false, "x"}});
  // With no start time there is no clock to count from, so labels give the time into the call:
  // 61'000 ms is 1:01, and -2'000 is shown as 0:00, not as a negative time.
  call.started = 0;
  const auto entries = past_call_timeline(call);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].label, "    · 0:00");  // a blank speaker is used whole
  EXPECT_EQ(entries[1].label, "Ann · 1:01");
}

TEST(PastCallTimeline, RowTexts) {
  testing::ScopedTimeZone zone(testing::kBerlin);
  HistoryItem call = call_with({}, {});
  call.started = 1718451000;  // 13:30 in Berlin
  // 3660 s is 61 minutes, which moves 13:30 to 14:31. Seconds are cut off, not rounded: 59 s still
  // ends at 13:30, and 60 s reaches 13:31 and is given in minutes.
  call.duration_secs = 3660;
  EXPECT_EQ(call_started_text(call), "Call started · 13:30");
  EXPECT_EQ(call_ended_text(call), "Call ended · 14:31 · 1 h 1 min");
  call.duration_secs = 59;
  EXPECT_EQ(call_ended_text(call), "Call ended · 13:30 · 59 s");
  call.duration_secs = 60;
  EXPECT_EQ(call_ended_text(call), "Call ended · 13:31 · 1 min");
}

TEST(CoveringRecording, EndIsExclusiveAndFirstWins) {
  RecordingFile by_seconds{"/r/a.m4a", 60, 0, false, std::nullopt, std::nullopt};
  std::vector<RecordingFile> recordings = {by_seconds};
  // The result points into the caller's vector, so the checks compare addresses. A length of 0
  // still covers one whole second, 60'000 to 60'999.
  EXPECT_EQ(covering_recording(recordings, 59'999), nullptr);
  EXPECT_EQ(covering_recording(recordings, 60'000), &recordings[0]);
  EXPECT_EQ(covering_recording(recordings, 60'999), &recordings[0]);
  EXPECT_EQ(covering_recording(recordings, 61'000), nullptr);
  // With length 1 the moment 61'000 is covered too, although start plus length is exactly 61 s and
  // the end is exclusive.
  recordings[0].duration_secs = 1;
  EXPECT_EQ(covering_recording(recordings, 61'000), &recordings[0]);

  // `at_ms` refines `at`; of two covering recordings the first in the list wins.
  recordings = {{"/r/a.m4a", 0, 10, false, 5'500, std::nullopt},
                {"/r/b.m4a", 0, 100, false, std::nullopt, std::nullopt}};
  // At 5'000 the first recording, refined to start at 5'500, has not begun, so the second answers.
  // At 6'000 both cover the moment and list order decides.
  EXPECT_EQ(covering_recording(recordings, 5'000), &recordings[1]);
  EXPECT_EQ(covering_recording(recordings, 6'000), &recordings[0]);
  EXPECT_EQ(covering_recording({}, 0), nullptr);
}

// Times far past what a call can last (a damaged local.json) saturate instead of wrapping
// round to before the call.
TEST(PastCallTimeline, TimesOfADamagedStoreSaturate) {
  testing::ScopedTimeZone zone(testing::kUtc);
  const std::uint64_t huge = 9'300'000'000'000'000;  // seconds; times 1000 is past INT64_MAX
  // Plain 64-bit arithmetic would put both events before the line at 1'000: UINT64_MAX times 1000
  // wraps to -1000, and 9.3e18 turns negative once it is read as signed. Held at the maximum, they
  // sort last.
  const HistoryItem call = call_with({{huge, "Anna", CallEventKind::Left},
                                      {UINT64_MAX, "Ben", CallEventKind::Left}},
                                     {{1'000, "Ben Ray", false, "hi"}});
  const auto entries = past_call_timeline(call);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].kind, Kind::Line) << "the damaged events come last";
  EXPECT_EQ(entries[1].at_ms, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(entries[2].at_ms, std::numeric_limits<std::int64_t>::max());

  // The first recording starts at 10'000 ms and its end saturates, so 20'000 is inside while 5'000
  // is too early.
  const std::vector<RecordingFile> recordings = {
      {"/r/a.m4a", 10, UINT64_MAX, false, std::nullopt, std::nullopt},
      {"/r/b.m4a", huge, 5, false, std::nullopt, std::nullopt}};
  EXPECT_EQ(covering_recording(recordings, 20'000), &recordings[0]) << "lasts to the end";
  EXPECT_EQ(covering_recording(recordings, 5'000), nullptr);
  // Here the start itself fits, but adding 10'000 ms to it would overflow; a wrapped end would lie
  // before the start and cover nothing.
  const std::vector<RecordingFile> late = {
      {"/r/c.m4a", 0, 10, false, std::numeric_limits<std::int64_t>::max() - 10, std::nullopt}};
  EXPECT_EQ(covering_recording(late, std::numeric_limits<std::int64_t>::max() - 5), &late[0]);
}

TEST(RecordingBar, TimeText) {
  EXPECT_EQ(recording_bar_time({"/r/a.m4a", 0, 125, false, {}, {}}), "0:00 / 2:05");
  // 3725 s is 1 h 2 min 5 s; once hours are shown, the minutes take two digits.
  EXPECT_EQ(recording_bar_time({"/r/a.m4a", 0, 3725, false, {}, {}}), "0:00 / 1:02:05");
  EXPECT_EQ(recording_bar_time({"/r/a.m4a", 0, 0, false, {}, {}}), "0:00 / 0:00");
  // While it plays: the position, and the length the file itself gives; never past its end.
  const orvix_core::store::RecordingFile file{"/r/a.m4a", 0, 125, false, {}, {}};
  // 61'999 ms is cut to 1:01. Below, 130'000 is held at the file's own 125'400, and a length of -1
  // falls back to the stored 125 s.
  EXPECT_EQ(recording_bar_time(file, 61'999, 125'400), "1:01 / 2:05");
  EXPECT_EQ(recording_bar_time(file, 130'000, 125'400), "2:05 / 2:05");
  EXPECT_EQ(recording_bar_time(file, -5, -1), "0:00 / 2:05");
}

TEST(SaidEntry, TheFirstEntryWhoseSecondHoldsThePosition) {
  const auto entry = [](std::int64_t at_ms) {
    return TimelineEntry{.at_ms = at_ms, .kind = TimelineEntry::Kind::Line};
  };
  // The entries hold 1'000 to 1'999, 1'500 to 2'499 and 4'000 to 4'999. The first two overlap, so
  // 1'999 still gives 0 and 2'000 gives 1; 2'500 lies in the gap and gives nothing, not the last
  // entry passed.
  const std::vector<TimelineEntry> entries = {entry(1'000), entry(1'500), entry(4'000)};
  const struct {
    std::int64_t p;
    std::optional<std::size_t> said;
  } cases[] = {{999, std::nullopt}, {1'000, 0}, {1'499, 0}, {1'999, 0},
               {2'000, 1},          {2'499, 1}, {2'500, std::nullopt}, {4'999, 2},
               {5'000, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(find_said_entry(entries, c.p), c.said) << c.p;
  EXPECT_EQ(find_said_entry({}, 0), std::nullopt);
}

}  // namespace
}  // namespace orvix_desktop::home
