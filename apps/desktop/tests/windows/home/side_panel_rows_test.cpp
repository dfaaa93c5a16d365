/*
 * Builds small stores of past calls and saved rooms and compares the rows made from them with
 * exact texts, headings and counts. Rows are made for the fixed time kNow, so the expected days do
 * not depend on when the tests run. Where a text holds a clock time, ScopedTimeZone has to be in
 * place first, because clock times and the borders between days follow the local zone. The call
 * pill's text and equality are checked on bare HomeCallState values, without a store.
 */
#include "apps/desktop/src/windows/home/side_panel_rows.h"

#include <gtest/gtest.h>

#include "apps/desktop/src/state/call/history_texts.h"
#include "apps/desktop/tests/windows/home/store_fixture.h"
#include "apps/desktop/tests/support/time_zone.h"

namespace orvix_desktop::home {
namespace {

using orvix_core::store::Live;
using orvix_core::store::RoomKind;
using orvix_core::store::Store;
using testing::past_call;
using testing::saved_room;

constexpr std::int64_t kNow = 1718874300;  // Thu 2024-06-20 09:05:00 UTC
constexpr std::int64_t kDay = 86400;

// Calls around midnights: in New York 03:30 UTC is still the evening before.
Store history_store() {
  Store store;
  // Only "team" is saved, so its rows are titled "Team" from here, while "old" falls back on the
  // name kept in the call itself, "old room".
  store.rooms = {saved_room("team", "Team")};
  // Newest first, with ended_ms falling from 5 to 1 in step; the rows are expected in this same
  // order.
  store.history = {
      past_call("team", kNow - 3600, 5, {"Anna"}),           // Thu 08:05 UTC
      past_call("q", kNow - 5 * 3600 - 1800, 4, {}),         // Thu 03:35 UTC
      past_call("team", kNow - kDay - 3600, 3, {"A", "B"}),  // Wed 08:05 UTC
      past_call("q", 0, 2, {"Ben"}),                         // never connected
      past_call("old", kNow - 30 * kDay, 1, {}),
  };
  // A one-time call is titled by the first name of who was there, not by its room: "Zoë Ng" gives
  // "Quick call with Zoë".
  store.history[1].one_time = true;
  store.history[1].people = {"Zoë Ng"};
  store.history[3].one_time = true;
  return store;
}

struct Expected {
  // Set on the first row of a group; nullopt means the row belongs under the heading above it.
  std::optional<std::string> heading;
  // Counts within one room, newest call first, and not within the day: "team" has 0 today and 1
  // yesterday, and "old" is 0 in the last row.
  std::size_t position;
  std::string title;
  // The user is not in a past call's people and adds one: {"A", "B"} reads "3 people", an empty
  // list "just you".
  std::string second_line;
};

TEST(HistoryRows, DayHeadingsPositionsAndTitlesPerZone) {
  const Store store = history_store();
  struct ZoneCase {
    const char* zone;
    std::vector<Expected> rows;
  };
  // The same instants in three zones. The call at 03:35 UTC is at 23:35 the evening before in New
  // York, so "Yesterday" moves up one row there; the positions stay as they are.
  const std::vector<ZoneCase> zones = {
      {testing::kUtc,
       {{"Today", 0, "Team", "08:05 · 10 min · 2 people"},
        {std::nullopt, 0, "Quick call with Zoë", "03:35 · 10 min · 2 people"},
        {"Yesterday", 1, "Team", "08:05 · 10 min · 3 people"},
        {"Didn't connect", 1, "Quick call with Ben", "Didn't connect"},
        {"May 21", 0, "old room", "09:05 · 10 min · just you"}}},
      {testing::kNewYork,
       {{"Today", 0, "Team", "04:05 · 10 min · 2 people"},
        {"Yesterday", 0, "Quick call with Zoë", "23:35 · 10 min · 2 people"},
        {std::nullopt, 1, "Team", "04:05 · 10 min · 3 people"},
        {"Didn't connect", 1, "Quick call with Ben", "Didn't connect"},
        {"May 21", 0, "old room", "05:05 · 10 min · just you"}}},
      {testing::kKolkata,
       {{"Today", 0, "Team", "13:35 · 10 min · 2 people"},
        {std::nullopt, 0, "Quick call with Zoë", "09:05 · 10 min · 2 people"},
        {"Yesterday", 1, "Team", "13:35 · 10 min · 3 people"},
        {"Didn't connect", 1, "Quick call with Ben", "Didn't connect"},
        {"May 21", 0, "old room", "14:35 · 10 min · just you"}}},
  };
  for (const ZoneCase& z : zones) {
    testing::ScopedTimeZone zone(z.zone);
    const auto rows = history_rows(store, kNow);
    // Stops here on a mismatch, since the loop indexes both lists by one size.
    ASSERT_EQ(rows.size(), z.rows.size()) << z.zone;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].day_heading, z.rows[i].heading) << z.zone << " row " << i;
      EXPECT_EQ(rows[i].position, z.rows[i].position) << z.zone << " row " << i;
      EXPECT_EQ(rows[i].title, z.rows[i].title) << z.zone << " row " << i;
      EXPECT_EQ(rows[i].second_line, z.rows[i].second_line) << z.zone << " row " << i;
      // A row points into the store's history and holds no copy, so the store has to outlive its
      // rows.
      EXPECT_EQ(rows[i].call, &store.history[i]);
    }
  }
}

TEST(HistoryRows, ListsTheNewest100WithHeadingsOnlyBetweenDays) {
  testing::ScopedTimeZone zone(testing::kUtc);
  Store store;
  for (int i = 0; i < 130; ++i) {
    // Four calls a day, newest first.
    store.history.push_back(past_call("r", kNow - i * (kDay / 4), 1000 - i));
  }
  const auto rows = history_rows(store, kNow);
  ASSERT_EQ(rows.size(), kMaxHistoryRows);
  // All calls share one room, so position equals the row's index; the 30 oldest calls are cut off.
  EXPECT_EQ(rows.back().position, 99u);
  std::size_t headings = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].day_heading) continue;
    ++headings;
    if (i > 0) {
      EXPECT_NE(call::format_day_label(static_cast<std::int64_t>(rows[i].call->started), kNow),
                call::format_day_label(static_cast<std::int64_t>(rows[i - 1].call->started), kNow));
    }
  }
  // Today has two calls, 09:05 and 03:05. The other 98, at four a day, reach over 25 more days: 1
  // + 25.
  EXPECT_EQ(headings, 26u);  // 09:05 today down to 99 quarter days back
}

TEST(RoomRows, SecondLineBadgesAndTooltips) {
  testing::ScopedTimeZone zone(testing::kUtc);
  Store store = history_store();
  auto room = saved_room("team", "Team");
  room.people = 3;
  room.invited = 2;

  RoomRow row = room_row(store, room, nullptr, kNow);
  EXPECT_EQ(row.second_line, "Today 08:05 · 10 min");
  EXPECT_EQ(row.people, 3u);
  EXPECT_EQ(row.people_tooltip, "3 people can join, you included · 2 invitations not accepted yet");
  EXPECT_EQ(row.live, 0u);
  EXPECT_EQ(row.join_tooltip, "Start a call");

  room.people = 1;
  room.invited = 1;
  EXPECT_EQ(room_row(store, room, nullptr, kNow).people_tooltip,
            "Only you can join · 1 invitation not accepted yet");
  room.kind = RoomKind::Public;
  EXPECT_FALSE(room_row(store, room, nullptr, kNow).people);

  // A link saved without an owner, never called: "Saved link · No calls yet".
  auto link = saved_room("elsewhere", "Link");
  // saved_room() always sets an owner, so it has to be removed to get a bare link.
  link.owner.clear();
  EXPECT_EQ(room_row(store, link, nullptr, kNow).second_line, "Saved link · No calls yet");
  // Short weekday names in the rooms list.
  store.history[0].started = static_cast<std::uint64_t>(kNow - 3 * kDay);
  EXPECT_EQ(room_row(store, room, nullptr, kNow).second_line, "Mon 09:05 · 10 min");
}

TEST(RoomRows, LiveStateCountsWhileFreshAndTheWatchedCallAlways) {
  Store store;
  auto room = saved_room("team", "Team");
  Live live;
  live.count = 2;
  live.names = std::vector<std::string>{"Anna Berg", "Ben"};
  // One second inside the limit: a state counts while it is less than 90 seconds old.
  live.received_at = kNow - 89;
  room.live_state = live;
  RoomRow row = room_row(store, room, nullptr, kNow);
  EXPECT_EQ(row.live, 2u);
  EXPECT_EQ(row.live_tooltip, "In the call now: Anna and Ben");
  EXPECT_EQ(row.join_tooltip, "Join Anna and Ben");

  room.live_state->received_at = kNow - 90;  // 90 s old: stale
  row = room_row(store, room, nullptr, kNow);
  EXPECT_EQ(row.live, 0u);
  EXPECT_EQ(row.join_tooltip, "Start a call");

  // The watched call's room: its own people, the user included, whatever the service says.
  HomeCallState watched;
  watched.room_id = "team";
  watched.people = {"Me", "Cleo Park"};
  // The state is now both stale and empty, so the 2 below can only come from the watched call.
  room.live_state->count = 0;
  row = room_row(store, room, &watched, kNow);
  EXPECT_EQ(row.live, 2u);
  EXPECT_EQ(row.live_tooltip, "In the call now: Cleo and you");
}

TEST(CallPill, TimeAndStateEquality) {
  HomeCallState state;
  EXPECT_EQ(call_pill_time(state), "Joining…");
  state.connected = true;
  EXPECT_EQ(call_pill_time(state), "Now");
  state.minutes = 12;
  EXPECT_EQ(call_pill_time(state), "12 min");

  HomeCallState other = state;
  other.minutes = 13;
  EXPECT_NE(state, other);  // a new minute re-renders
  // The minutes still differ here, 12 against 13.
  state.connected = other.connected = false;
  EXPECT_EQ(state, other);  // minutes do not count before the call connects
  other.people = {"Me"};
  EXPECT_NE(state, other);
}

}  // namespace
}  // namespace orvix_desktop::home
