// The home window over a store fixture: its first page, how the selection follows the Shell, the
// side panel's two lists and header, and the presses that change the page.
#include <gtest/gtest.h>

#include <algorithm>

#include "apps/desktop/src/app/program_home_actions.h"
#include "apps/desktop/src/windows/call_window/regular.h"
#include "apps/desktop/src/windows/home/home.h"
#include "apps/desktop/src/services/local_time/local_time.h"
#include "apps/desktop/tests/windows/home/home_fixture.h"
#include "apps/desktop/tests/windows/home/store_fixture.h"
#include "apps/desktop/tests/support/time_zone.h"
#include "apps/desktop/tests/support/ui_scene.h"

namespace orvix_desktop::home {
namespace {

using orvix_core::store::Store;
using testing::past_call;
using testing::saved_room;

// Compares whole texts, not parts of them, so an expectation has to spell out the full label as
// drawn, "·" and "…" included.
bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::ranges::find(texts, text) != texts.end();
}

// Gives each test its own Shell and home window, neither filled nor opened yet. Most tests fill
// the store first and call open() afterwards, because the first page is chosen from what the store
// holds at that moment. Changes made after open() go through update_shell, which notifies and
// settles, so the next look at home() or tree() sees their result.
class HomeWindow : public testing::HomeFixture {
 protected:
  // Replaces the whole store rather than merging into it. The lambda moves from the parameter,
  // which is fine because update_shell runs it once and before returning.
  void with_store(Store store) {
    update_shell([&](shell::Shell& s) { s.store = std::move(store); });
  }
  // Read once when the fixture is built, so all history times in a test count back from the same
  // second.
  const std::int64_t now = local_time::unix_now();
};

TEST_F(HomeWindow, OpensOnEmptyStateWithNothingStored) {
  open();
  EXPECT_EQ(home().selection.kind, PageKind::None);
  EXPECT_EQ(home().side_tab, SideTab::Rooms);
  const auto all = texts("list");
  EXPECT_TRUE(contains(all, "No rooms yet. + makes one you can come back to."));
  kit::Element& root = tree();
  std::vector<std::string> page;
  // The predicate answers false for every element, so the search never stops early and walks the
  // whole tree. It serves here as a visitor that gathers each text, since the page's texts are
  // wanted without an id to look under.
  orvix_desktop::testing::find_element(root, [&](const kit::Element& e) {
    if (e.kind() == kit::Element::Kind::Text) page.push_back(e.text());
    return false;
  });
  EXPECT_TRUE(contains(page, "No calls yet"));
  EXPECT_TRUE(root.find("quick"));
}

TEST_F(HomeWindow, OpensOnTheNewestQuickCallUnderHistory) {
  Store store;
  store.rooms = {saved_room("team", "Team")};
  // The history lists the newest call first. The last number is the call's key, so "q" has key 3.
  // As "q" is not among the saved rooms, the window opens on the call itself; with "team" in front
  // it would open on that room's page.
  store.history = {past_call("q", now - 600, 3, {"Anna"}), past_call("team", now - 9000, 2)};
  store.history[0].one_time = true;
  with_store(store);
  open();
  EXPECT_EQ(home().selection.kind, PageKind::PastCall);
  EXPECT_EQ(home().selection.room_id, "q");
  EXPECT_EQ(home().side_tab, SideTab::History);
  // The History list highlights the call; its title comes from the quick call.
  EXPECT_TRUE(tree().find(kit::ElementId("call", 0)));
  EXPECT_TRUE(contains(texts("list"), "Quick call with Anna"));
  // Rows of the History list are numbered through the whole history, across rooms: "team" has row
  // 1 here. The index in a selection counts only the calls of its own room, so the same call would
  // be 0 there.
  EXPECT_TRUE(contains(texts(kit::ElementId("call", 1)), "Team"));
}

TEST_F(HomeWindow, PastCallStaysOnItsCallAndFallsBack) {
  Store store;
  store.rooms = {saved_room("team", "Team")};
  store.history = {past_call("team", now - 600, 10)};
  with_store(store);
  open();
  // The only call belongs to a saved room, so the window opens on the room page. The test has to
  // go through the History list to reach the page of the call.
  press(kit::ElementId("side-history"));
  press(kit::ElementId("call", 0));
  EXPECT_EQ(home().selection.kind, PageKind::PastCall);

  // Two newer calls of the room come in front: the page stays on its call.
  update_shell([&](shell::Shell& s) {
    // Both go in at the front, so the watched call moves from index 0 to 1 to 2. Its key stays 10,
    // and that key is how the selection finds it again after the index has changed.
    s.store.history.insert(s.store.history.begin(), past_call("team", now - 300, 20));
    s.store.history.insert(s.store.history.begin(), past_call("team", now - 100, 30));
  });
  EXPECT_EQ(home().selection.index, 2u);
  EXPECT_EQ(home().selection.call_key, 10u);

  // It leaves the history: the room page.
  update_shell([&](shell::Shell& s) { s.store.history.pop_back(); });
  // pop_back took the call with key 10 and left 30 and 20. The selection does not slide over to
  // one of those: its key is gone and the room is still saved, so the room page takes over.
  EXPECT_EQ(home().selection.kind, PageKind::Room);
  EXPECT_EQ(home().selection.room_id, "team");
}

// Walks one window through three changes of the session: a new token for the same principal, a new
// token with another principal, and no token at all. Only the last two may throw away what the
// user had selected.
TEST_F(HomeWindow, AnotherAccountResetsTheViewAndARefreshedTokenDoesNot) {
  Store store;
  store.rooms_principal = "p1";
  store.rooms = {saved_room("a", "A"), saved_room("b", "B")};
  with_store(store);
  update_shell([](shell::Shell& s) {
    s.principal = orvix_core::store::Principal{"p1", "Me", "user", {}};
  });
  open();
  // Room "b" and the History list both differ from what a fresh view would show, so a reset in the
  // next steps cannot go unnoticed.
  press(kit::ElementId("room", 1));
  press(kit::ElementId("side-history"));
  EXPECT_EQ(home().selection.room_id, "b");

  update_shell([](shell::Shell& s) { s.session.token = "token-2"; });  // same account
  EXPECT_EQ(home().selection.room_id, "b");
  EXPECT_EQ(home().side_tab, SideTab::History);

  // Token, principal and rooms change in one update, so the window sees the new account together
  // with its rooms and can select "c" at once.
  update_shell([](shell::Shell& s) {
    s.session.token = "token-3";
    s.principal = orvix_core::store::Principal{"p2", "Other", "user", {}};
    s.store.rooms = {saved_room("c", "C")};
  });
  EXPECT_EQ(home().selection.room_id, "c");  // the new account's first room
  EXPECT_EQ(home().side_tab, SideTab::Rooms);

  // The session expires: no rooms left, the empty state; the history still lists.
  update_shell([](shell::Shell& s) {
    s.session.token.reset();
    s.principal.reset();
    s.store.rooms.clear();
    s.notice_text = "Your session expired. Sign in again.";
  });
  EXPECT_EQ(home().selection.kind, PageKind::None);
  EXPECT_TRUE(tree().find("sign-in"));  // the notice opens the account area
  EXPECT_TRUE(contains(texts("me"), "Signed out"));
}

// Follows the side panel from a call that is still joining to one that has run for a minute. The
// call is made current before open(), since a current call in a saved room decides the first page.
TEST_F(HomeWindow, PanelWhileACallIsWatched) {
  Store store;
  store.rooms = {saved_room("team", "Team")};
  with_store(store);
  auto call = make_call("team", "Team", false);
  update_shell([&](shell::Shell& s) { s.current_call = shell::CallSlot{call, {}}; });
  open();
  EXPECT_EQ(home().selection, room_page("team"));  // the call's saved room
  kit::Element& root = tree();
  EXPECT_FALSE(root.find("quick"));
  const kit::Element* pill = root.find("in-call");
  ASSERT_NE(pill, nullptr);
  // regular_window is still false at this point. Once it is set further down, the same pill takes
  // a press.
  EXPECT_FALSE(pill->style().cursor) << "not pressable while the call window is not shown";
  EXPECT_TRUE(contains(texts("in-call"), "Joining…"));
  EXPECT_FALSE(root.find(kit::ElementId("call-room", 0))) << "no join button during a call";
  // The room of the call shows the people in it, the user included.
  EXPECT_TRUE(contains(texts(kit::ElementId("room", 0)), "1"));

  // The account area: "Sign out" drawn, not pressable.
  press("edit-me");
  const kit::Element* sign_out = tree().find("sign-out");
  ASSERT_NE(sign_out, nullptr);
  EXPECT_EQ(sign_out->style().opacity, 0.4f);
  // Drops what opening and earlier presses recorded, so an empty list afterwards can only mean
  // that this press asked for nothing.
  actions.clear();
  press("sign-out");
  EXPECT_TRUE(actions.empty());

  // The call connects: "Now", then minutes within one tick.
  update_shell([&](shell::Shell&) {});
  // Changes the Call entity directly and not through update_shell, so it has to notify by itself,
  // and settle() must follow before the pill's text is read.
  app.update(call, [](call::Call& c, kit::Context<call::Call>& cx) {
    // Takes the start from the fake executor's clock, the same one that advance() moves. 61
    // seconds later one full minute has passed, which gives "1 min" without any real waiting.
    c.started_at = cx.app().executor().now();
    c.regular_window = true;
    cx.notify();
  });
  settle();
  EXPECT_TRUE(contains(texts("in-call"), "Now"));
  executor.advance(std::chrono::seconds(61));
  settle();
  EXPECT_TRUE(contains(texts("in-call"), "1 min"));
  actions.clear();
  press("in-call");
  EXPECT_EQ(actions, (std::vector<std::string>{"call window"}));
}

// The account area can stand open for two reasons: the user pressed "edit-me", or there is a
// notice to show. The test goes through both, because a press on "edit-me" does something
// different in each.
TEST_F(HomeWindow, AccountAreaAndNotice) {
  open();
  EXPECT_FALSE(tree().find("edit-name"));
  press("edit-me");
  EXPECT_TRUE(tree().find("edit-name"));
  EXPECT_TRUE(tree().find("sign-out"));
  update_shell([](shell::Shell& s) { s.notice_text = "Sign in before saving a room."; });
  press("edit-me");  // closing the area empties the notice
  EXPECT_TRUE(shell().notice_text.empty());
  EXPECT_FALSE(tree().find("edit-name"));
  // A later notice opens the area by itself.
  update_shell([](shell::Shell& s) { s.notice_text = "Room kept."; });
  // No press came before this: the notice alone holds the area open, which matters for the two
  // presses at the end.
  EXPECT_TRUE(tree().find("edit-name"));

  update_shell([](shell::Shell& s) {
    s.session.token.reset();
    s.creating_room = true;
  });
  const kit::Element* sign_in = tree().find("sign-in");
  ASSERT_NE(sign_in, nullptr);
  // While a room is being created the sign-in button is still in the tree but drawn dimmed, so the
  // test looks at its opacity and not for its absence.
  EXPECT_EQ(sign_in->style().opacity, 0.45f);

  // The store's notice stands above the other one; closing the area dismisses both.
  update_shell([](shell::Shell& s) { s.store_notice = shell::kStoreInUseText; });
  std::vector<std::string> shown;
  orvix_desktop::testing::find_element(tree(), [&](const kit::Element& e) {
    // The walk meets elements in tree order, so the order of the entries in `shown` tells which
    // notice stands above the other.
    if (e.kind() == kit::Element::Kind::Text && e.text() == shell::kStoreInUseText)
      shown.push_back("store");
    if (e.kind() == kit::Element::Kind::Text && e.text() == "Room kept.") shown.push_back("other");
    return false;
  });
  EXPECT_EQ(shown, (std::vector<std::string>{"store", "other"}));
  press("edit-me");  // the area stood open by itself: this opens it for good
  // Now the area is open by the user's own press, so this one closes it, and closing is what
  // empties both notices.
  press("edit-me");
  EXPECT_TRUE(shell().store_notice.empty());
  EXPECT_TRUE(shell().notice_text.empty());
}

// Compares the full list of recorded actions, so an extra, missing or reordered request fails as
// well. The leading "reload 0" comes from opening the window and not from a press.
TEST_F(HomeWindow, PressesReachTheirActions) {
  Store store;
  store.rooms_principal = "p1";
  // Hidden rooms are kept per principal. The key here is the same "p1" as rooms_principal, so the
  // list belongs to the account whose rooms are shown.
  store.hidden_rooms["p1"] = {"gone"};
  store.rooms = {saved_room("team", "Team")};
  with_store(store);
  open();
  press("quick");
  press("new-room");
  press("restore-rooms");
  press("settings");
  press(kit::ElementId("call-room", 0));
  EXPECT_EQ(actions, (std::vector<std::string>{"reload 0", "quick call", "room access (new)",
                                               "restore hidden rooms", "settings", "join team"}));
}

// Runs three stretches of 20 seconds on the fake clock: active, inactive, active again. The reload
// made on opening has number 0.
TEST_F(HomeWindow, RoomsReloadEvery20SecondsOnlyWhileActive) {
  open();
  for (auto* host : windows.hosts()) host->set_active(true);
  settle();
  EXPECT_EQ(actions, (std::vector<std::string>{"reload 0"}));
  executor.advance(std::chrono::seconds(20));
  settle();
  for (auto* host : windows.hosts()) host->set_active(false);
  settle();
  executor.advance(std::chrono::seconds(20));
  settle();
  for (auto* host : windows.hosts()) host->set_active(true);
  settle();
  executor.advance(std::chrono::seconds(20));
  settle();
  // The number counts the 20-second ticks, not the reloads made. Tick 2 fell while the window was
  // inactive, so it is left out for good: becoming active does not make up for it, and the next
  // reload is number 3.
  EXPECT_EQ(actions, (std::vector<std::string>{"reload 0", "reload 1", "reload 3"}));
  EXPECT_GE(account_refreshes, 1) << "becoming active refreshes the account";
}

// The smallest view a panel can hold. Its one id lets the test see that the content sits inside
// the scrolling element.
struct SettingsStandIn {
  kit::Element render(kit::Window&, kit::Context<SettingsStandIn>&) {
    return kit::div().id("panel-body");
  }
};

// The panel is tied to a room id and not to a page. With no history the window opens on the first
// room, "a", which is the room the panel is first shown for.
TEST_F(HomeWindow, RoomSettingsPanelBelongsToItsRoom) {
  Store store;
  store.rooms = {saved_room("a", "A"), saved_room("b", "B")};
  with_store(store);
  open();
  auto show = [&](const std::string& room) {
    update_home([&](Home& h, kit::Context<Home>& cx) {
      show_room_settings(
          h, RoomSettingsPanel{room, kit::make_view(app.insert(SettingsStandIn{})), {}}, cx);
    });
  };
  show("a");
  const kit::Element* scroll = tree().find("room-settings-scroll");
  ASSERT_NE(scroll, nullptr);
  EXPECT_TRUE(scroll->find("panel-body"));
  EXPECT_EQ(scroll->style().overflow_y, kit::Overflow::Scroll);

  // Another page of the same room keeps it; another room closes it.
  update_home([&](Home& h, kit::Context<Home>& cx) {
    // Only the kind of page changes while the room id stays "a", and that is enough for the panel
    // to remain.
    select_home_page(h, "a", PageKind::PastCall, 0, cx);
  });
  EXPECT_TRUE(home().room_settings);
  press(kit::ElementId("room", 1));
  EXPECT_FALSE(home().room_settings);
  EXPECT_FALSE(tree().find("room-settings-scroll"));

  // A closed room takes its panel along, even when another page is selected.
  show("a");
  // At this point "b" is selected and the panel belongs to "a". Forgetting "a" must therefore
  // close the panel and leave the selection alone.
  update_home([&](Home& h, kit::Context<Home>& cx) { forget_room_in_home(h, "a", cx); });
  EXPECT_FALSE(home().room_settings);
  EXPECT_EQ(home().selection.room_id, "b");
}

// Uses the program's own actions instead of the fixture's recording ones, and needs no home
// window. With no window open for the call, the request ends as regular_window set on the Call.
TEST_F(HomeWindow, CallPillAsksForTheCallWindowWhenNoneIsOpen) {
  auto call = make_call("team", "Team", true);
  ASSERT_FALSE(app.read(call).regular_window);
  app::program_home_actions().show_call_window(app, call);
  settle();
  EXPECT_TRUE(app.read(call).regular_window);
}

TEST_F(HomeWindow, CallPillBringsTheCallsOpenWindowBack) {
  auto call = make_call("team", "Team", true);
  // Opens the window by hand, so regular_window stays false. That lets the last expectation tell
  // "brought back" from "asked for a new one".
  auto opened = app.open_window<call_window::Regular>(
      {}, [&](kit::Window&, kit::App& a) { return a.insert(call_window::Regular{.call = call}); });
  ASSERT_TRUE(opened);
  // The window just opened is the last in the list, and it is the only one this test minimizes.
  kit::testing::FakeWindowHost& host = *windows.hosts().back();
  host.set_minimized(true);
  settle();
  // Counted after the call's window is open, so any further window would raise the number.
  const std::size_t open_windows = windows.hosts().size();

  app::program_home_actions().show_call_window(app, call);
  settle();
  EXPECT_FALSE(host.minimized);
  EXPECT_TRUE(host.active);
  EXPECT_EQ(windows.hosts().size(), open_windows) << "no second call window";
  EXPECT_FALSE(app.read(call).regular_window) << "the call does not ask for another";
}

}  // namespace
}  // namespace orvix_desktop::home
