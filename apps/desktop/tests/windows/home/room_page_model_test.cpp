/*
 * Checks the model behind a room's page: title, subtitle, tooltip, call button label, live card
 * and past calls. The tests fill a Store, pass it through model_of together with an account, an
 * optional current call and a fixed time, and read plain values back without a window. What the
 * model says comes from the saved room, its live state, the user's own call or the call history,
 * and several tests remove one of these to show which source takes over. Ages and day headings are
 * counted from kNow, so results don't depend on when the tests run.
 */
#include "apps/desktop/src/windows/home/room_page_model.h"

#include <gtest/gtest.h>

#include "apps/desktop/tests/windows/home/store_fixture.h"
#include "apps/desktop/tests/support/time_zone.h"

namespace orvix_desktop::home {
namespace {

using home::testing::past_call;
using home::testing::saved_room;
using orvix_core::store::Live;
using orvix_core::store::RoomKind;
using orvix_core::store::SavedRoom;
using orvix_core::store::Store;

// 2026-03-10 12:00:00 UTC, a Tuesday.
constexpr std::int64_t kNow = 1773144000;

// The defaults are the account "p1" with no call going on. The input borrows the store and the
// call by pointer, so both must outlive the call to room_page_model.
RoomPageModel model_of(const Store& store, std::string_view room = "r",
                       const home::HomeCallState* call = nullptr,
                       std::optional<std::string_view> principal = "p1") {
  return room_page_model(RoomPageInput{
      .room_id = room, .store = &store, .principal_id = principal, .call = call, .now = kNow});
}

TEST(RoomPageModel, SubtitleTooltipAndSettingsFollowTheRoom) {
  struct Case {
    const char* what;
    RoomKind kind;
    std::string owner;
    std::optional<std::uint32_t> people, invited;
    bool bookmarked;
    std::string subtitle;
    std::string access_tooltip;
    bool kept;
  };
  // A room is kept when the account owns it or has bookmarked it; the direct room is neither.
  // Unknown counts and an invited count of 0 are left out, and one person reads "Just you". The
  // public room and the saved link show no counts although they have them. "Invite people" appears
  // for the user's own private room, while a private room of "p2" gets the general tooltip.
  const std::vector<Case> cases = {
      {"own private", RoomKind::Private, "p1", 2, 0, false, "Private room \u00B7 2 people",
       "Invite people", true},
      {"public", RoomKind::Public, "p1", 5, std::nullopt, false, "Public room", "People and access",
       true},
      {"just you, invited", RoomKind::Private, "p2", 1, 3, true,
       "Private room \u00B7 Just you \u00B7 3 invited", "People and access", true},
      {"direct, unknown people", RoomKind::Direct, "p2", std::nullopt, 1, false,
       "1-to-1 call \u00B7 1 invited", "People and access", false},
      {"kept link", RoomKind::Public, "", 4, 2, true, "Saved link", "People and access", true},
  };
  for (const Case& c : cases) {
    Store store;
    SavedRoom room = saved_room("r", "Room", c.kind);
    room.owner = c.owner;
    room.people = c.people;
    room.invited = c.invited;
    store.rooms = {room};
    store.rooms_principal = "p1";
    // Bookmarks are stored per account, so the entry must sit under the same "p1" that model_of
    // passes by default.
    if (c.bookmarked) store.bookmarks["p1"] = {{"r", "Room"}};
    const RoomPageModel m = model_of(store);
    EXPECT_TRUE(m.saved) << c.what;
    EXPECT_EQ(m.title, "Room") << c.what;
    EXPECT_EQ(m.subtitle, c.subtitle) << c.what;
    EXPECT_EQ(m.access_tooltip, c.access_tooltip) << c.what;
    EXPECT_EQ(m.kept, c.kept) << c.what;
  }
}

TEST(RoomPageModel, ALiveStateCountsOnlyWhileFresh) {
  struct Case {
    std::int64_t age;
    std::optional<std::int64_t> since_ago;
    std::uint64_t count;
    bool live;
    std::string duration;
  };
  // A state received 89 s ago still counts and one of 90 s does not. A count of 0 means no call
  // however fresh the state is. With no start time the call is live but its duration stays empty.
  const std::vector<Case> cases = {
      {89, 30, 2, true, "just started"},
      {90, 30, 2, false, ""},
      {10, 61, 2, true, "1 min"},
      {10, std::nullopt, 2, true, ""},
      {10, -20, 2, true, "just started"},  // a start in the future counts as now
      {10, 600, 0, false, ""},
  };
  for (const Case& c : cases) {
    Store store;
    SavedRoom room = saved_room("r", "Room");
    Live live{.count = c.count, .names = std::vector<std::string>{"Anna Berg", "Ben"}};
    if (c.since_ago) live.since = kNow - *c.since_ago;
    live.received_at = kNow - c.age;
    room.live_state = live;
    store.rooms = {room};
    const RoomPageModel m = model_of(store);
    // An assertion that ends the test, since the lines below dereference m.live.
    ASSERT_EQ(m.live.has_value(), c.live) << c.age;
    EXPECT_EQ(m.call_label, c.live ? "Join" : "Call");
    if (!c.live) continue;
    EXPECT_EQ(m.live->status, "Call in progress");
    // The text uses first names, while the faces keep the full ones.
    EXPECT_EQ(m.live->people, "Anna and Ben");
    EXPECT_EQ(m.live->faces, (std::vector<std::string>{"Anna Berg", "Ben"}));
    EXPECT_EQ(m.live->duration(), c.duration) << c.age;
  }
}

TEST(RoomPageModel, TheUsersOwnCallShowsThemselvesApart) {
  Store store;
  SavedRoom room = saved_room("r", "Room");
  room.live_state = Live{.count = 3, .received_at = kNow};
  store.rooms = {room, saved_room("other", "Other")};
  // The first person is the user: they move to the end of the text as "you" but stay first among
  // the faces. People and duration come from this call, not from the saved live state, which has
  // neither names nor a start.
  home::HomeCallState call{
      .connected = true, .minutes = 0, .room_id = "r", .people = {"Me Myself", "Anna", "Ben"}};
  RoomPageModel m = model_of(store, "r", &call);
  ASSERT_TRUE(m.live);
  EXPECT_TRUE(m.live->in_this_call);
  EXPECT_EQ(m.live->status, "You're in this call");
  EXPECT_EQ(m.live->people, "Anna, Ben and you");
  EXPECT_EQ(m.live->faces.front(), "Me Myself");
  EXPECT_EQ(m.live->duration(), "just started");
  EXPECT_EQ(m.call_label, "Call");
  // Until the call is connected there is no duration to show, not even "just started", though the
  // room still has its live card.
  call.connected = false;
  EXPECT_EQ(model_of(store, "r", &call).live->duration(), "");
  // In a call elsewhere: this room shows only its own live state.
  EXPECT_FALSE(model_of(store, "other", &call).live);
}

TEST(RoomPageModel, ARoomKnownOnlyFromItsCallsIsNamedByThem) {
  Store store;
  // Neither room is in store.rooms, so the history is the one source for their names. The one_time
  // flag set below is what separates a quick call from a link the user joined.
  store.history = {past_call("q", kNow - 60, 2, {"Anna Berg"}), past_call("l", kNow - 60, 1)};
  store.history[0].one_time = true;
  const RoomPageModel quick = model_of(store, "q");
  EXPECT_FALSE(quick.saved);
  EXPECT_TRUE(quick.one_time);
  EXPECT_EQ(quick.title, "Quick call with Anna");
  EXPECT_EQ(quick.subtitle, "Quick call");
  const RoomPageModel link = model_of(store, "l");
  EXPECT_FALSE(link.one_time);
  EXPECT_EQ(link.title, "l room");
  EXPECT_EQ(link.subtitle, "A link you joined");
  // An id found in neither rooms nor history still gets a usable page, with quick call texts and
  // no rows.
  const RoomPageModel none = model_of(store, "gone");
  EXPECT_EQ(none.title, "Quick call");
  EXPECT_EQ(none.subtitle, "Quick call");
  EXPECT_TRUE(none.calls.empty());
}

TEST(RoomPageModel, PastCallsAreGroupedByDay) {
  home::testing::ScopedTimeZone zone(home::testing::kUtc);
  Store store;
  store.rooms = {saved_room("r", "Room")};
  // Noon minus 3600 s is 11:00 today, minus 86400 s is yesterday, and a start of 0 marks a call
  // that never connected. The call of "other" stands between the room's own calls to show that it
  // is skipped.
  store.history = {past_call("r", kNow - 3600, 4, {"Anna", "Ben"}), past_call("r", kNow - 7200, 3),
                   past_call("other", kNow - 7300, 3), past_call("r", kNow - 86400, 2),
                   past_call("r", 0, 1)};
  store.history[0].duration_secs = 59;
  store.history[0].transcript.push_back({});
  store.history[1].duration_secs = 3600;
  // One second short of an hour gives "59 min": the rest is cut off, not rounded up.
  store.history[3].duration_secs = 3599;
  store.history[3].recordings.push_back({});
  const RoomPageModel m = model_of(store);
  ASSERT_EQ(m.calls.size(), 4u);
  std::vector<std::optional<std::string>> headings;
  for (const auto& row : m.calls) headings.push_back(row.heading);
  // A heading stands on the first row of its group; the second call of today has none.
  EXPECT_EQ(headings, (std::vector<std::optional<std::string>>{"Today", std::nullopt, "Yesterday",
                                                               "Didn't connect"}));
  EXPECT_EQ(m.calls[0].time, "11:00");
  EXPECT_EQ(m.calls[0].people, "Anna, Ben and you");
  EXPECT_EQ(m.calls[0].duration, "59 s");
  EXPECT_TRUE(m.calls[0].transcript);
  EXPECT_EQ(m.calls[1].people, "Nobody else joined");
  EXPECT_EQ(m.calls[1].duration, "1 h 0 min");
  EXPECT_EQ(m.calls[2].duration, "59 min");
  EXPECT_TRUE(m.calls[2].recordings);
  // The index counts this room's calls alone: the row comes from store.history[3], but the call of
  // "other" before it is not counted, so it is 2.
  EXPECT_EQ(m.calls[2].index, 2u);
  EXPECT_EQ(m.calls[3].time, "\u2013");
  EXPECT_EQ(m.calls[3].people, "Didn't connect");
  EXPECT_FALSE(m.calls[3].duration);
}

}  // namespace
}  // namespace orvix_desktop::home
