#include "apps/desktop/src/windows/home/home_selection.h"

#include <gtest/gtest.h>

#include "apps/desktop/src/windows/home/calls_of_room.h"
#include "apps/desktop/tests/windows/home/store_fixture.h"

namespace orvix_desktop::home {
namespace {

using orvix_core::store::HistoryItem;
using orvix_core::store::Store;
using testing::past_call;
using testing::saved_room;

constexpr std::uint64_t kT = 1718451000;

TEST(CallsOfRoom, WholeIdsInHistoryOrder) {
  const std::vector<HistoryItem> history = {past_call("ab", kT + 2, 3), past_call("a", kT + 1, 2),
                                            past_call("a", kT, 1)};
  const auto calls = calls_of_room(history, "a");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], &history[1]);
  EXPECT_EQ(calls[1], &history[2]);
  EXPECT_TRUE(calls_of_room(history, "").empty());
  EXPECT_TRUE(calls_of_room({}, "a").empty());
}

TEST(FirstPage, ChoosesRoomCallOrNothing) {
  Store empty;
  EXPECT_EQ(first_page(empty, std::nullopt).selection.kind, PageKind::None);
  EXPECT_EQ(first_page(empty, std::nullopt).side_tab, SideTab::Rooms);

  Store store;
  store.rooms = {saved_room("r1", "Team"), saved_room("r2", "Family")};
  // Only rooms: the first saved room.
  EXPECT_EQ(first_page(store, std::nullopt).selection, room_page("r1"));

  // The newest call's room is saved: its room page, not the call.
  store.history = {past_call("r2", kT, 10)};
  EXPECT_EQ(first_page(store, std::nullopt).selection, room_page("r2"));

  // The newest call is a quick call: that call, on the History list.
  store.history.insert(store.history.begin(), past_call("q", kT + 60, 20));
  const HomePage page = first_page(store, std::nullopt);
  EXPECT_EQ(page.selection.kind, PageKind::PastCall);
  EXPECT_EQ(page.selection.room_id, "q");
  EXPECT_EQ(page.selection.index, 0u);
  EXPECT_EQ(page.selection.call_key, 20u);
  EXPECT_EQ(page.side_tab, SideTab::History);

  // A current call in a saved room wins; in an unsaved room it does not.
  EXPECT_EQ(first_page(store, "r1").selection, room_page("r1"));
  EXPECT_EQ(first_page(store, "elsewhere").selection.room_id, "q");
}

TEST(NewestCallPage, ListsTheCallUnderItsRoomWhenSaved) {
  Store store;
  EXPECT_FALSE(newest_call_page(store));
  store.rooms = {saved_room("r1", "Team")};
  store.history = {past_call("r1", kT, 5), past_call("q", 0, 4)};
  auto page = newest_call_page(store);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->side_tab, SideTab::Rooms);
  EXPECT_EQ(page->selection.kind, PageKind::PastCall);
  EXPECT_EQ(page->selection.call_key, 5u);
  store.history.erase(store.history.begin());
  page = newest_call_page(store);
  EXPECT_EQ(page->side_tab, SideTab::History);
  EXPECT_EQ(page->selection.call_key, 4u);  // ended_ms is the key, also when it never started
}

TEST(CheckSelection, PastCallFollowsItsCallAndFallsBack) {
  Store store;
  store.rooms = {saved_room("r1", "Team")};
  store.history = {past_call("r1", kT, 100), past_call("q", kT - 900, 90)};
  HomeSelection selection = past_call_page(store, "r1", 0);

  // Newer calls of the same room come in front: the index grows, the call stays.
  store.history.insert(store.history.begin(), past_call("r1", kT + 60, 200));
  store.history.insert(store.history.begin(), past_call("r1", kT + 120, 300));
  EXPECT_EQ(check_selection(selection, store), SelectionCheck::Kept);
  EXPECT_EQ(selection.index, 2u);

  // The call leaves the history: the room page of a saved room.
  store.history.pop_back();
  store.history.pop_back();
  EXPECT_EQ(check_selection(selection, store), SelectionCheck::RoomPage);
  EXPECT_EQ(selection, room_page("r1"));

  // A quick call whose room is gone entirely: the first saved room, else nothing.
  selection = past_call_page(store, "q", 0);
  selection.call_key = 90;
  EXPECT_EQ(check_selection(selection, store), SelectionCheck::Cleared);
  EXPECT_EQ(selection, room_page("r1"));
  store.rooms.clear();
  selection = past_call_page(store, "q", 0);
  selection.call_key = 90;
  EXPECT_EQ(check_selection(selection, store), SelectionCheck::Cleared);
  EXPECT_EQ(selection.kind, PageKind::None);

  // A quick call with other calls of its room left: its room page.
  store.history.push_back(past_call("q", kT - 1800, 80));
  selection = past_call_page(store, "q", 0);
  selection.call_key = 90;
  EXPECT_EQ(check_selection(selection, store), SelectionCheck::RoomPage);
  EXPECT_EQ(selection, room_page("q"));
}

TEST(NoteAccount, TellsAnotherAccountFromARefreshedToken) {
  struct Step {
    std::optional<std::string> token;
    std::optional<std::string> principal;
    bool changed;
  };
  SeenAccount seen{"p1", "t1"};
  const std::vector<Step> steps = {
      {"t2", "p1", false},                 // refreshed token, same account
      {"t2", std::nullopt, false},         // principal not read yet
      {"t3", "p2", true},                  // signed in as someone else
      {std::nullopt, std::nullopt, true},  // the session expired
      {std::nullopt, std::nullopt, false},
      {"t4", std::nullopt, true},  // signed in again
      {"t5", std::nullopt, true},  // another token before any principal is known
      {"t5", "p3", false},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(note_account(seen, steps[i].token, steps[i].principal), steps[i].changed) << i;
  }
}

}  // namespace
}  // namespace orvix_desktop::home
