// The room page inside a home window on the fake window system: its header actions and what
// their presses do, the two-click removal, the live card, the tabs and the history rows.
#include <gtest/gtest.h>

#include <algorithm>

#include "apps/desktop/src/windows/home/home.h"
#include "apps/desktop/src/services/local_time/local_time.h"
#include "apps/desktop/src/ui/tooltip.h"
#include "apps/desktop/src/state/shell/room_link.h"
#include "apps/desktop/tests/windows/home/home_fixture.h"
#include "apps/desktop/tests/windows/home/store_fixture.h"

namespace orvix_desktop::home {
namespace {

using home::PageKind;
using home::testing::past_call;
using home::testing::saved_room;
using orvix_core::store::Live;
using orvix_core::store::RoomKind;
using orvix_core::store::Store;

// Compares whole strings, so "Call" is not found in a longer text such as "Call started".
bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::ranges::find(texts, text) != texts.end();
}

// Tests call open_with first, then press elements by id and read the outcome from the tree, the
// recorded `actions`, or the home and shell state. The store is in place before the window opens,
// because the window picks its first page from it.
class RoomPage : public home::testing::HomeFixture {
 protected:
  // The signed-in account "p1" with `store`, and the home window on its first room.
  void open_with(Store store) {
    store.rooms_principal = "p1";
    // The callback moves from the local `store`, so it has to run once and before update_shell
    // returns.
    update_shell([&](shell::Shell& s) {
      s.principal = orvix_core::store::Principal{.id = "p1", .name = "Me Myself"};
      s.store = std::move(store);
    });
    open();
  }
  // The ids of the header's actions, in order.
  std::vector<std::string> action_ids() {
    std::vector<std::string> ids;
    // The result follows the order of this list, and ids that are not in the tree are skipped. A
    // new header button has to be added here before a test can see it.
    for (const char* id :
         {"copy-link", "room-access", "room-settings", "remove-room", "call", "keep", "again"}) {
      if (tree().find(id)) ids.push_back(id);
    }
    return ids;
  }
  // Gives an empty string when the element is absent, has no tooltip, or has one that is not a
  // ui::Tooltip, so a missing button and one without a tooltip look the same.
  std::string tooltip_of(const kit::ElementId& id) {
    const kit::Element* element = tree().find(id);
    if (!element || !element->interactivity() || !element->interactivity()->tooltip) return {};
    // The element holds a function that builds the tooltip, not its text, so it is called here as
    // hovering would and the text is read from the entity behind the view.
    kit::AnyView view = element->interactivity()->tooltip(*app.window(window->id()), app);
    const auto tip = view.entity.downcast<ui::Tooltip>();
    return tip ? app.read(*tip).text : std::string();
  }
  // Read once per test, so the times a test derives from it agree with each other.
  const std::int64_t now = local_time::unix_now();
};

TEST_F(RoomPage, ASavedRoomsActionsAndWhatTheyDo) {
  Store store;
  auto room = saved_room("r", "Standup", RoomKind::Private);
  room.people = 2;
  store.rooms = {room, saved_room("other", "Other", RoomKind::Public)};
  // Another owner and no bookmark: this is what takes the settings button away when the room is
  // selected below.
  store.rooms[1].owner = "p2";
  open_with(store);
  ASSERT_EQ(home().selection, home::room_page("r"));
  EXPECT_EQ(action_ids(), (std::vector<std::string>{"copy-link", "room-access", "room-settings",
                                                    "remove-room", "call"}));
  EXPECT_TRUE(contains(texts("call"), "Call"));
  EXPECT_EQ(tooltip_of("room-access"), "Invite people");
  EXPECT_EQ(tooltip_of("copy-link"), "Copy the room's link");
  // Drops whatever was recorded while the window opened, so the comparison below sees the two
  // presses alone, in their order.
  actions.clear();
  press("call");
  press("room-access");
  EXPECT_EQ(actions, (std::vector<std::string>{"join r", "room access r"}));

  // Someone else's room that is not bookmarked: no settings, the rest in the same order.
  update_home([](home::Home& h, kit::Context<home::Home>& cx) {
    home::select_home_page(h, "other", PageKind::Room, std::nullopt, cx);
  });
  EXPECT_EQ(action_ids(),
            (std::vector<std::string>{"copy-link", "room-access", "remove-room", "call"}));
  EXPECT_EQ(tooltip_of("room-access"), "People and access");
}

TEST_F(RoomPage, RemovingTakesTwoClicksOnTheSameRoom) {
  Store store;
  store.rooms = {saved_room("r", "Standup"), saved_room("s", "Second")};
  open_with(store);
  // The first press changes nothing in the store; it arms the button, which then shows "Remove?"
  // and a different tooltip.
  press("remove-room");
  EXPECT_TRUE(contains(texts("remove-room"), "Remove?"));
  EXPECT_EQ(tooltip_of("remove-room"), "Click again to remove; Restore hidden rooms can undo this");
  // Another room and back: the mark is gone.
  press(kit::ElementId("room", 1));
  // Coming back to the same room does not bring the mark back, so a press made earlier can't turn
  // a later single press into a removal.
  press(kit::ElementId("room", 0));
  EXPECT_FALSE(contains(texts("remove-room"), "Remove?"));
  EXPECT_EQ(tooltip_of("remove-room"), "Remove from your rooms on this computer");

  // The mark was cleared above, so two fresh presses are needed: one arms, the next removes.
  press("remove-room");
  press("remove-room");
  EXPECT_TRUE(std::ranges::none_of(shell().store.rooms, [](const auto& r) { return r.id == "r"; }));
  // Removal takes the room out of store.rooms and also notes its id as hidden for this account.
  // The page must then leave the room, and the mark must be cleared so that it does not carry over
  // to the next one.
  EXPECT_TRUE(shell().store.hidden_rooms.at("p1").contains("r"));
  EXPECT_NE(home().selection.room_id, "r");
  EXPECT_FALSE(home().remove_armed);
}

TEST_F(RoomPage, TabsAndPastCalls) {
  Store store;
  store.rooms = {saved_room("r", "Standup")};
  // The second call has a start of 0, so it never connected, yet it has a row and is counted: the
  // tab shows 2.
  store.history = {past_call("r", now - 60, 2, {"Anna"}), past_call("r", 0, 1)};
  open_with(store);
  update_home([](home::Home& h, kit::Context<home::Home>& cx) {
    home::select_home_page(h, "r", PageKind::Room, std::nullopt, cx);
  });
  EXPECT_TRUE(contains(texts("tab-history"), "2"));
  EXPECT_TRUE(contains(texts("room-body"), "Today"));
  EXPECT_TRUE(contains(texts(kit::ElementId("room-call", 1)), "Didn't connect"));
  press("tab-files");
  EXPECT_TRUE(contains(texts("room-body"), "No files"));
  press("tab-history");
  // The number in the row's id is the call's index in this room, and the same number ends up in
  // the selection.
  press(kit::ElementId("room-call", 1));
  EXPECT_EQ(home().selection.kind, PageKind::PastCall);
  EXPECT_EQ(home().selection.index, 1u);

  // A room without calls shows the empty state and a count of 0.
  update_shell([](shell::Shell& s) { s.store.history.clear(); });
  // The page still shows the past call opened above, so the room has to be selected again after
  // its history is emptied.
  update_home([](home::Home& h, kit::Context<home::Home>& cx) {
    home::select_home_page(h, "r", PageKind::Room, std::nullopt, cx);
  });
  EXPECT_TRUE(contains(texts("tab-history"), "0"));
  EXPECT_TRUE(contains(texts("room-body"), "No calls in this room yet"));
}

TEST_F(RoomPage, ARoomKnownOnlyFromAQuickCallOffersItsPastCallActions) {
  Store store;
  store.history = {past_call("q", now - 60, 2, {"Anna"})};
  // With no saved room behind it there is no link to copy, no access to manage and nothing to
  // remove, so the header offers "keep" and "again" instead.
  store.history[0].one_time = true;
  open_with(store);
  update_home([](home::Home& h, kit::Context<home::Home>& cx) {
    home::select_home_page(h, "q", PageKind::Room, std::nullopt, cx);
  });
  EXPECT_EQ(action_ids(), (std::vector<std::string>{"keep", "again"}));
}

TEST_F(RoomPage, TheCallButtonWhileTheUserIsInACall) {
  Store store;
  store.rooms = {saved_room("r", "Standup"), saved_room("s", "Second")};
  // Received just now, so the state is fresh enough for the second room to count as live.
  store.rooms[1].live_state = Live{.count = 2, .received_at = now};
  open_with(store);
  auto call = make_call("r", "Standup", true);
  update_shell([&](shell::Shell& s) { s.current_call = shell::CallSlot{call, {}}; });
  update_home([](home::Home& h, kit::Context<home::Home>& cx) {
    home::select_home_page(h, "r", PageKind::Room, std::nullopt, cx);
  });
  EXPECT_TRUE(contains(texts("room-body"), "No calls in this room yet"));
  // The button stays in place but is dimmed, and its tooltip gives the reason.
  EXPECT_EQ(tree().find("call")->style().opacity, 0.4f);
  EXPECT_EQ(tooltip_of("call"), "You're in this call");
  EXPECT_FALSE(tree().find("show-call")) << "only while the call window is wanted";
  app.update(call, [](call::Call& c, kit::Context<call::Call>& cx) {
    // This flag makes "show-call" appear. The notify tells observers of the change, and settle
    // lets the window catch up before the tree is read again.
    c.regular_window = true;
    cx.notify();
  });
  settle();
  actions.clear();
  press("call");
  // A press on the dimmed button records nothing, so the dimming is more than a matter of looks.
  EXPECT_TRUE(actions.empty());
  press("show-call");
  EXPECT_EQ(actions, (std::vector<std::string>{"call window"}));

  // A live room elsewhere: "Join", dimmed, with the reason.
  update_home([](home::Home& h, kit::Context<home::Home>& cx) {
    home::select_home_page(h, "s", PageKind::Room, std::nullopt, cx);
  });
  EXPECT_TRUE(contains(texts("call"), "Join"));
  EXPECT_EQ(tooltip_of("call"), "You're in a call; leave it first");
}

TEST(RoomLink, TheWebOriginThenTheEncodedRoom) {
  // The link is built on `web`, not on `server`. Both trailing slashes are dropped before
  // "/?room=" is added, and the id is percent-encoded: the space becomes %20 and the slash %2F, so
  // neither can break the query.
  const shell::Session session{.server = "https://api.example", .web = "https://orvix.example//"};
  EXPECT_EQ(shell::room_link(session, "a b/c"), "https://orvix.example/?room=a%20b%2Fc");
}

}  // namespace
}  // namespace orvix_desktop::home
