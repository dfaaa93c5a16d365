/*
 * Checks the rules that keep the saved rooms, the bookmarks, the hidden rooms and the names in the
 * history in step. The operations share one Store: set_rooms_principal decides whose bookmarks and
 * hidden rooms apply, and the later calls add, replace, rename, hide or remove rooms under that
 * principal. Many checks also read rooms_revision to see whether a call counted as a change.
 * White-space trimming is tested first, on its own.
 */
#include "core/store/room_cache.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/text/white_space.h"

namespace orvix_core::store {
namespace {

SavedRoom room(std::string id, std::string name, RoomKind kind = RoomKind::Private,
               std::string owner = "") {
  SavedRoom r;
  r.id = std::move(id);
  r.name = std::move(name);
  r.kind = kind;
  r.owner = std::move(owner);
  return r;
}

std::vector<std::string> ids(const Store& store) {
  std::vector<std::string> out;
  for (const auto& r : store.rooms) out.push_back(r.id);
  return out;
}

// Changing the principal can itself raise the revision, so it is set back to 0 afterwards and
// tests can count from there.
Store signed_in(std::string principal = "me") {
  Store store;
  set_rooms_principal(store, principal);
  store.rooms_revision = 0;
  return store;
}

TEST(UnicodeTrim, TrimsWhiteSpaceOfEveryKind) {
  EXPECT_EQ(text::trim_white_space(" \t\n Room\u00A0\u3000\r\n"), "Room");
  EXPECT_EQ(text::trim_white_space("\u2003 a b \u2029"), "a b");
  EXPECT_EQ(text::trim_white_space(" \u00A0 "), "");
  // Bytes that are not valid UTF-8 count as text. They stop the trimming at both ends, and the
  // spaces inside them stay.
  EXPECT_EQ(text::trim_white_space("\xFF x \xFF"), "\xFF x \xFF");
  EXPECT_EQ(text::trim_white_space("🙂 "), "🙂");
}

TEST(RoomCache, PrincipalChangeDropsRoomsButKeepsEveryAccountsBookmarks) {
  Store store = signed_in("a");
  store.bookmarks["a"]["r1"] = "Mine";
  store.bookmarks["b"]["r2"] = "Theirs";
  store.hidden_rooms["b"].insert("r3");
  upsert_saved_room(store, room("r1", "R1"));
  const auto revision = store.rooms_revision;

  // Setting the same principal again is no change: the rooms stay and the revision does not move.
  set_rooms_principal(store, "a");
  EXPECT_EQ(store.rooms.size(), 1u);
  EXPECT_EQ(store.rooms_revision, revision);

  set_rooms_principal(store, "b");
  EXPECT_TRUE(store.rooms.empty());
  EXPECT_EQ(store.rooms_revision, revision + 1);
  EXPECT_TRUE(is_room_bookmarked(store, "r2"));
  EXPECT_TRUE(is_saved_room_hidden(store, "r3"));
  // The lookup uses the current principal's bookmarks only. The entry for r1 still exists under
  // "a", as the next check shows.
  EXPECT_FALSE(is_room_bookmarked(store, "r1"));
  EXPECT_EQ(store.bookmarks["a"]["r1"], "Mine");
}

TEST(RoomCache, UpsertDropsHiddenAndTransientRooms) {
  Store store = signed_in();
  store.hidden_rooms["me"].insert("hidden");
  upsert_saved_room(store, room("hidden", "H"));
  EXPECT_TRUE(store.rooms.empty());
  // The revision goes up even though the hidden room was not added to the list.
  EXPECT_EQ(store.rooms_revision, 1u);

  // A direct room with an expiry time is dropped unless it is bookmarked. Once it has a bookmark
  // it is saved and shows the bookmark's name.
  SavedRoom quick = room("quick", "Q", RoomKind::Direct);
  quick.expires = 1700000000;
  upsert_saved_room(store, quick);
  EXPECT_TRUE(store.rooms.empty());
  store.bookmarks["me"]["quick"] = "Kept";
  upsert_saved_room(store, quick);
  ASSERT_EQ(ids(store), std::vector<std::string>{"quick"});
  EXPECT_EQ(store.rooms[0].name, "Kept");

  // Without an expiry time a direct room is saved with no bookmark needed. As a new room it goes
  // to the front.
  SavedRoom kept_link = room("link", "L", RoomKind::Direct);
  upsert_saved_room(store, kept_link);
  EXPECT_EQ(ids(store), (std::vector<std::string>{"link", "quick"}));

  // Bookmarked and hidden counts as not bookmarked.
  store.hidden_rooms["me"].insert("quick");
  EXPECT_FALSE(is_room_bookmarked(store, "quick"));
}

TEST(RoomCache, UpsertKeepsPlaceCountsAndLiveState) {
  Store store = signed_in();
  SavedRoom first = room("a", "A");
  first.people = 5;
  first.invited = 1;
  first.live_state = Live{2, std::nullopt, std::nullopt, 10, 1};
  upsert_saved_room(store, first);
  upsert_saved_room(store, room("b", "B"));
  EXPECT_EQ(ids(store), (std::vector<std::string>{"b", "a"}));

  // The update leaves people unset and gives 3 for invited, yet both counts stay at their saved
  // values, 5 and 1. Only the name changes, and the room keeps its second place instead of moving
  // to the front.
  SavedRoom update = room("a", "A2");
  update.invited = 3;
  upsert_saved_room(store, update);
  EXPECT_EQ(ids(store), (std::vector<std::string>{"b", "a"}));
  // The reference is taken after the last upsert, because a change to the vector could leave it
  // dangling.
  const SavedRoom& merged = store.rooms[1];
  EXPECT_EQ(merged.name, "A2");
  EXPECT_EQ(merged.people, 5u);
  EXPECT_EQ(merged.invited, 1u);
  EXPECT_EQ(merged.live_state->count, 2u);
}

TEST(RoomCache, OwnRoomNamesFollowTheServiceOthersShowTheBookmark) {
  Store store = signed_in();
  store.bookmarks["me"]["own"] = "Old";
  store.bookmarks["me"]["other"] = "My name";
  HistoryItem past;
  past.room_id = "own";
  past.room_name = "Old";
  store.history.push_back(past);

  // The owner equals the principal, so the service's name, trimmed, overwrites the bookmark and
  // the past call's name.
  upsert_saved_room(store, room("own", "  Team sync \n", RoomKind::Private, "me"));
  EXPECT_EQ(store.bookmarks["me"]["own"], "Team sync");
  EXPECT_EQ(store.history[0].room_name, "Team sync");
  EXPECT_EQ(store.rooms[0].name, "  Team sync \n");  // the room keeps the service's name

  // This room has another owner, so the name chosen in the bookmark is shown in place of the
  // service's.
  upsert_saved_room(store, room("other", "Service name", RoomKind::Private, "someone"));
  EXPECT_EQ(store.rooms[0].name, "My name");
}

TEST(RoomCache, ReplaceFollowsTheServiceOrderAndAddsBackBookmarks) {
  Store store = signed_in();
  store.bookmarks["me"]["zz"] = "Zed";
  store.bookmarks["me"]["bb"] = "Bee";
  store.bookmarks["me"]["hid"] = "Hidden";
  store.hidden_rooms["me"].insert("hid");
  SavedRoom live = room("a", "A");
  live.live_state = Live{1, std::nullopt, std::nullopt, 5, 9};
  // The room is put in directly, so that only the replacement below could move the revision from
  // 7.
  store.rooms.push_back(live);
  store.rooms_revision = 7;

  SavedRoom dup_early = room("d", "early");
  SavedRoom dup_late = room("d", "late");
  // The repeated d takes the place of its last occurrence but the content of its first, giving c,
  // a, d. Bookmarked rooms missing from the reply follow, bb before zz although zz was added
  // first, and the hidden one is left out.
  replace_saved_rooms(store, {room("c", "C"), dup_early, room("a", "A"), dup_late});
  EXPECT_EQ(ids(store), (std::vector<std::string>{"c", "a", "d", "bb", "zz"}));
  EXPECT_EQ(store.rooms[2].name, "early");
  // The reply has no live state for this room, so the one already saved is carried over.
  EXPECT_EQ(store.rooms[1].live_state->request_number, 9u);
  EXPECT_EQ(store.rooms[3].name, "Bee");
  EXPECT_EQ(store.rooms[3].kind, RoomKind::Private);
  EXPECT_EQ(store.rooms_revision, 7u);

  // Without a principal no bookmarks apply, so nothing is added back.
  Store anonymous;
  anonymous.bookmarks["me"]["x"] = "X";
  replace_saved_rooms(anonymous, {});
  EXPECT_TRUE(anonymous.rooms.empty());
}

TEST(RoomCache, RenamesTrimAndIgnoreBlankNames) {
  Store store = signed_in();
  store.bookmarks["me"]["own"] = "Old";
  store.rooms.push_back(room("own", "Old", RoomKind::Public, "me"));
  store.rooms.push_back(room("free", "Free"));

  // A name of white space alone is ignored, and the revision stays at 0.
  rename_saved_room(store, "own", " \t\n ");
  EXPECT_EQ(store.rooms_revision, 0u);
  // The trimmed name goes to both the room and its bookmark, and the revision rises by one for the
  // two together.
  rename_saved_room(store, "own", "\n New \n");
  EXPECT_EQ(store.rooms[0].name, "New");
  EXPECT_EQ(store.bookmarks["me"]["own"], "New");
  EXPECT_EQ(store.rooms_revision, 1u);

  HistoryItem past;
  past.room_id = "free";
  past.room_name = "Free";
  store.history.push_back(past);
  set_bookmark_name(store, "free", "Local");  // not bookmarked: nothing changes
  EXPECT_EQ(store.rooms[1].name, "Free");
  EXPECT_EQ(store.history[0].room_name, "Free");
  EXPECT_EQ(store.rooms_revision, 1u);
}

TEST(RoomCache, KeepCloseHideRestoreAndForget) {
  Store store = signed_in();
  store.hidden_rooms["me"].insert("q");
  HistoryItem past;
  past.room_id = "q";
  past.room_name = "Quick call";
  past.one_time = true;
  store.history.push_back(past);

  SavedRoom kept = room("q", "Quick call", RoomKind::Direct, "me");
  // Keeping undoes the earlier hiding, adds a bookmark, clears one_time on the past call and puts
  // the room in the list.
  keep_room_from_past_call(store, "q", "Quick call", kept);
  EXPECT_FALSE(is_saved_room_hidden(store, "q"));
  EXPECT_TRUE(is_room_bookmarked(store, "q"));
  EXPECT_FALSE(store.history[0].one_time);
  ASSERT_EQ(ids(store), std::vector<std::string>{"q"});
  EXPECT_EQ(store.rooms[0].kind, RoomKind::Direct);

  hide_saved_room(store, "q");
  EXPECT_TRUE(store.rooms.empty());
  EXPECT_TRUE(is_saved_room_hidden(store, "q"));

  // The room returns to the list without another upsert.
  restore_hidden_rooms(store);
  EXPECT_FALSE(is_saved_room_hidden(store, "q"));
  EXPECT_EQ(ids(store), std::vector<std::string>{"q"});

  store.bookmarks["other"]["q"] = "Theirs";
  store.hidden_rooms["other"].insert("q");
  const auto revision = store.rooms_revision;
  // A closed room also leaves the bookmarks and hidden rooms of a principal that is not the
  // current one.
  remove_closed_room(store, "q");
  EXPECT_TRUE(store.rooms.empty());
  EXPECT_FALSE(store.bookmarks["other"].contains("q"));
  EXPECT_FALSE(store.hidden_rooms["other"].contains("q"));
  EXPECT_EQ(store.rooms_revision, revision + 1);

  // Adding directly does not raise the revision, so the second step counted below comes from
  // forget_rooms.
  store.rooms.push_back(room("x", "X"));
  forget_rooms(store);
  EXPECT_TRUE(store.rooms.empty());
  EXPECT_FALSE(store.rooms_principal.has_value());
  EXPECT_EQ(store.rooms_revision, revision + 2);
  EXPECT_FALSE(store.bookmarks.empty());
}

}  // namespace
}  // namespace orvix_core::store
