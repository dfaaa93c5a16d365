/*
 * Checks how a store read late from the file is combined with the store this run has been changing
 * in the meantime. merge_loaded_store takes the file's store first and the run's second;
 * read_from_file supplies the first in two of the tests. A run value still at its default leaves
 * the file's value in place, while a changed one wins or is joined to it, depending on the field.
 */
#include "core/store/store_merge.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/store/history_list.h"

namespace orvix_core::store {
namespace {

// The end follows from the start, so 30 gives 30000, and calls with different starts also differ
// in their end.
HistoryItem call_of(std::string room, std::uint64_t started) {
  HistoryItem item;
  item.room_id = std::move(room);
  item.started = started;
  item.ended_ms = started * 1000;
  return item;
}

SavedRoom room(std::string id) {
  SavedRoom r;
  r.id = std::move(id);
  r.name = r.id;
  return r;
}

std::vector<std::uint64_t> starts(const Store& store) {
  std::vector<std::uint64_t> out;
  for (const auto& item : store.history) out.push_back(item.started);
  return out;
}

Store read_from_file() {
  Store s;
  s.name = "Saved Ann";
  s.rooms = {room("cached")};
  s.rooms_principal = "ann";
  s.bookmarks["ann"] = {{"r-1", "Old name"}, {"r-2", "Kept"}};
  s.hidden_rooms["ann"] = {"gone"};
  s.history = {call_of("r-1", 30), call_of("r-1", 20), call_of("r-1", 10)};
  // Differs from the default of true, so losing the file's setting in a merge would show.
  s.call.hold_to_talk = false;
  s.call.camera = "/dev/video2";
  s.summaries.instructions = "Bullet points.";
  return s;
}

// Nothing changed before the file was read: the file is taken as it is.
TEST(StoreMerge, AnUntouchedRunTakesTheFileWhole) {
  EXPECT_EQ(merge_loaded_store(read_from_file(), Store{}), read_from_file());
}

// Every change of this run survives the late read, and so does everything else of the file.
TEST(StoreMerge, ChangesOfThisRunGoOnTheReadStore) {
  Store meanwhile;
  // The room list is replaced as a whole: the file's "cached" room is not in the result.
  meanwhile.rooms = {room("fresh")};
  meanwhile.rooms_principal = "ann";
  meanwhile.rooms_revision = 3;
  meanwhile.bookmarks["ann"] = {{"r-1", "New name"}};
  meanwhile.hidden_rooms["ann"] = {"hidden now"};
  meanwhile.history = {call_of("r-9", 50), call_of("r-8", 40)};
  meanwhile.summaries.instructions = "Keep it short.";
  // A share granted before the read: its remembered choice is no change of the call settings.
  meanwhile.call.screen_choice = "token-of-this-run";

  const Store merged = merge_loaded_store(read_from_file(), meanwhile);
  EXPECT_EQ(merged.name, "Saved Ann");
  ASSERT_EQ(merged.rooms.size(), 1u);
  EXPECT_EQ(merged.rooms[0].id, "fresh");
  EXPECT_EQ(merged.rooms_revision, 3u);
  // Bookmarks are joined room by room. The run's name wins for r-1, and r-2 comes from the file.
  EXPECT_EQ(merged.bookmarks.at("ann"), (Bookmarks{{"r-1", "New name"}, {"r-2", "Kept"}}));
  EXPECT_EQ(merged.hidden_rooms.at("ann"), (std::set<std::string>{"gone", "hidden now"}));
  EXPECT_EQ(starts(merged), (std::vector<std::uint64_t>{50, 40, 30, 20, 10}));
  EXPECT_FALSE(merged.call.hold_to_talk);  // not changed here: the file's
  EXPECT_EQ(merged.call.camera, "/dev/video2");
  EXPECT_EQ(merged.call.screen_choice, "token-of-this-run");
  EXPECT_EQ(merged.summaries.instructions, "Keep it short.");

  meanwhile = Store{};
  meanwhile.name = "Renamed";
  EXPECT_EQ(merge_loaded_store(read_from_file(), meanwhile).name, "Renamed");
}

TEST(StoreMerge, HistoryStaysWithinItsBound) {
  Store loaded;
  // Fills the list to its limit, newest first, with starts from 1000 down to 801.
  for (std::uint64_t i = 0; i < kMaxHistoryItems; ++i)
    loaded.history.push_back(call_of("r", 1000 - i));
  Store meanwhile;
  meanwhile.history = {call_of("new", 2000)};
  const Store merged = merge_loaded_store(std::move(loaded), meanwhile);
  ASSERT_EQ(merged.history.size(), kMaxHistoryItems);
  EXPECT_EQ(merged.history.front().room_id, "new");
  // The new call pushes out just the oldest one, 801, so the last start is 1000 - 200 + 2 = 802.
  EXPECT_EQ(merged.history.back().started, 1000 - kMaxHistoryItems + 2);
}

}  // namespace
}  // namespace orvix_core::store
