// The room-access window on the fake window system: what each state draws, the controls'
// confirmations and rights, the account watch, window reuse, and the people reads' guards on
// the fake clock.
#include <gtest/gtest.h>

#include <thread>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/windows/home/home_actions.h"
#include "apps/desktop/src/app/program_call_hooks.h"
#include "apps/desktop/src/app/program_home_actions.h"
#include "apps/desktop/tests/windows/home/home_fixture.h"
#include "apps/desktop/tests/windows/rooms/room_access_support.h"

namespace orvix_desktop::rooms {
namespace {

using namespace std::chrono_literals;
using orvix_core::store::Detail;
using orvix_core::store::Invitation;
using orvix_core::store::Member;
using orvix_core::store::Person;
using orvix_core::store::RoomKind;
using orvix_core::store::SavedRoom;
using testing::RoomAccessDriver;

// Serves both as the signed-in principal and as the default owner in `room_detail`, so a room made
// with the default is the user's own once `sign_in_as_owner` has run.
constexpr const char* kMe = "u_me";

// Leaves members, invitations, people and the expiry at their defaults; a test fills in what it
// needs. Passing another owner, such as "u_other", gives the view of someone without the owner's
// rights.
Detail room_detail(RoomKind kind, std::string owner = kMe) {
  Detail detail;
  detail.room = SavedRoom{.id = "r1", .name = "Design", .kind = kind, .owner = std::move(owner)};
  return detail;
}

class RoomAccessWindow : public home::testing::HomeFixture {
 protected:
  // Pumps until a people read to the refusing address has had its answer: the failed read then
  // waits out its pause on a timer.
  void wait_for_failed_read() {
    // The loop ends when more timers are pending than on entry, so call this while the read is
    // still in flight. The read runs over a real socket, hence the real clock and the short
    // sleeps; the fake clock does not move here. After ten seconds the wait gives up without a
    // failure of its own, and the caller's next expectation has to show it.
    const auto timers = executor.pending_timers();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (executor.pending_timers() <= timers && std::chrono::steady_clock::now() < deadline) {
      settle();
      std::this_thread::sleep_for(5ms);
    }
  }
  void sign_in_as_owner() {
    update_shell([](shell::Shell& s) {
      // The id has to equal `kMe`, since ownership in these tests comes down to the principal's id
      // matching the room's owner.
      s.principal = orvix_core::store::Principal{.id = kMe, .name = "Me", .kind = "user"};
    });
  }
  // A window built for "New room", no request made.
  RoomAccessDriver open_new() {
    auto opened = build_room_access_window(app, std::nullopt);
    EXPECT_TRUE(opened);
    settle();
    return RoomAccessDriver(app, windows, kit::WindowHandle<RoomAccess>(opened->id()));
  }
  // A window showing `detail` as if its first read had come back.
  // A Call into `room` as the Shell's current call.
  kit::Entity<call::Call> current_call(const std::string& room, bool connect) {
    // The window's people reads go to an address that refuses them at once.
    update_shell([](shell::Shell& s) { s.session.server = "http://127.0.0.1:9"; });
    // With `connect` false the call stays in its connecting state until the test sends a Connected
    // event through the fake engine, which lets a test look at the window before and after that
    // moment.
    auto call = make_call(room, "Design", connect);
    update_shell([&](shell::Shell& s) { s.current_call = shell::CallSlot{call, {}}; });
    return call;
  }
  // Starts from the window for a new room and writes the room into its state by hand, so no
  // service is needed. Giving the state a room id is what turns the create form into the view of a
  // room.
  RoomAccessDriver open_loaded(Detail detail) {
    RoomAccessDriver window = open_new();
    window.update([&](RoomAccess& v, kit::Context<RoomAccess>& cx) {
      // The id and the kind are copied before `detail` is moved from below; after the move they
      // could no longer be relied on.
      v.state.room_id = detail.room.id;
      v.state.room_kind = detail.room.kind;
      v.state.detail = std::move(detail);
      cx.notify();
    });
    settle();
    return window;
  }
};

TEST_F(RoomAccessWindow, NewRoomFormFollowsTheKindAndTheRightToCreate) {
  auto window = open_new();
  // The newest host is the last one, which is the window just opened and not the fixture's home
  // window.
  EXPECT_EQ(windows.hosts().back()->options.title, "New room");
  EXPECT_EQ(windows.hosts().back()->options.min_size, (kit::Size{460, 420}));
  EXPECT_TRUE(window.shows("Create a room"));
  EXPECT_EQ(app.window(window.id())->focused(),
            app.read(window.view().room_name_input).focus_handle)
      << "the name field has the focus";
  EXPECT_TRUE(window.shows("Only invited members and guests can join."));
  EXPECT_EQ(window.texts("room-access-footer"), (std::vector<std::string>{"Done"}));
  ASSERT_TRUE(window.press("public"));
  EXPECT_EQ(window.view().state.room_kind, RoomKind::Public);
  EXPECT_TRUE(window.shows("Anyone with the room link can join."));
  EXPECT_FALSE(window.shows("Sign in with an account to create rooms."));

  // An empty name is refused before anything is sent.
  ASSERT_TRUE(window.press("create"));
  // A request would have set `busy`, so this together with the status text shows that the check on
  // the name came first.
  EXPECT_FALSE(window.view().state.busy);
  EXPECT_EQ(window.texts("room-access-status"), (std::vector<std::string>{"Enter a room name."}));

  // A guest account may not create rooms: the button is dimmed and its click does nothing.
  update_shell([](shell::Shell& s) {
    s.principal = orvix_core::store::Principal{.id = "g", .name = "G", .kind = "guest"};
  });
  // Only the shell was changed, not the window, so this also checks that an open window follows
  // the shell's principal.
  EXPECT_TRUE(window.shows("Sign in with an account to create rooms."));
  EXPECT_FLOAT_EQ(window.opacity("create"), 0.45f);
  // The refusal of the empty name above left its error behind. With it cleared, an error that
  // stays absent after the next click shows that the click never got as far as the name check.
  window.update([](RoomAccess& v, auto&) { v.state.error_text.reset(); });
  // The press itself still succeeds, because a dimmed button is drawn and can be hit; only its
  // effect is missing.
  ASSERT_TRUE(window.press("create"));
  EXPECT_FALSE(window.view().state.busy);
  EXPECT_FALSE(window.view().state.error_text);
  ASSERT_TRUE(window.press("signin"));
  EXPECT_TRUE(shell().sign_in_request.has_value());
}

TEST_F(RoomAccessWindow, BusyCreateFormRefusesKindsAndShowsWorking) {
  auto window = open_new();
  // The busy flag and the toast are set together to see which one wins the single status line:
  // "Working…" does. The error added further down then wins over both.
  window.update([](RoomAccess& v, kit::Context<RoomAccess>& cx) {
    v.state.busy = true;
    v.state.toast = "Room access refreshed.";
    cx.notify();
  });
  EXPECT_EQ(window.label("create"), "Creating\u2026");
  EXPECT_FLOAT_EQ(window.opacity("create"), 0.45f);
  // The kind buttons keep their full opacity while busy, so the refusal shows only in the state:
  // the click on "public" lands, yet the kind stays at the private it started with.
  EXPECT_FLOAT_EQ(window.opacity("public"), 1.f);
  EXPECT_EQ(window.texts("room-access-status"), (std::vector<std::string>{"Working\u2026"}));
  ASSERT_TRUE(window.press("public"));
  EXPECT_EQ(window.view().state.room_kind, RoomKind::Private);
  window.update([](RoomAccess& v, kit::Context<RoomAccess>& cx) {
    v.state.error_text = "Can't reach Orvix";
    cx.notify();
  });
  EXPECT_EQ(window.texts("room-access-status"), (std::vector<std::string>{"Can't reach Orvix"}));
}

TEST_F(RoomAccessWindow, EachPhaseShowsItsOwnContent) {
  sign_in_as_owner();
  struct Case {
    const char* name;
    // The rows below give these flags in this order, and the update in the loop copies them into
    // the state. `changed` becomes `session_rejected`, and `room` decides between the create form
    // and a room's view.
    bool room, detail, busy, closed, changed;
    std::vector<std::string> content;
    std::vector<std::string> footer;
  };
  // The last two rows fix the precedence: a changed account hides a closed room even with a detail
  // loaded, and it hides the create form too. "Refresh" is offered only while there is a room that
  // is neither closed nor rejected.
  const std::vector<Case> cases = {
      {"loading", true, false, true, false, false, {"Loading room\u2026"}, {"Refresh", "Done"}},
      {"not loaded",
       true,
       false,
       false,
       false,
       false,
       {"Room details could not be loaded."},
       {"Refresh", "Done"}},
      {"closed",
       true,
       false,
       false,
       true,
       false,
       {"Room closed", "The link no longer admits anyone. Your local call history is kept."},
       {"Done"}},
      {"account changed over a closed room",
       true,
       true,
       false,
       true,
       true,
       {"Sign in to the intended account, then reopen Room access."},
       {"Done"}},
      {"account changed over a create form",
       false,
       false,
       false,
       false,
       true,
       {"Sign in to the intended account, then reopen Room access."},
       {"Done"}},
  };
  for (const Case& c : cases) {
    // Each case gets its own window, because the update only adds to the state and would carry a
    // room id or detail over from the case before.
    auto window = open_new();
    window.update([&](RoomAccess& v, kit::Context<RoomAccess>& cx) {
      if (c.room) v.state.room_id = "r1";
      if (c.detail) v.state.detail = room_detail(RoomKind::Private);
      v.state.busy = c.busy;
      v.state.closed = c.closed;
      v.state.session_rejected = c.changed;
      cx.notify();
    });
    EXPECT_EQ(window.texts("room-access-scroll"), c.content) << c.name;
    EXPECT_EQ(window.texts("room-access-footer"), c.footer) << c.name;
    // Closed before the next turn, so that windows of earlier cases do not pile up beside the one
    // being read.
    app.close_window(window.id());
    settle();
  }
}

TEST_F(RoomAccessWindow, OwnerOfAPrivateRoomManagesPeopleAndInvitations) {
  sign_in_as_owner();
  Detail detail = room_detail(RoomKind::Private);
  // One member of each sort: the owner, who gets no row, a current member, and a guest whose
  // access is already gone. The last one still has a button, with another label.
  detail.members = {Member{.id = kMe, .name = "Me", .kind = "member"},
                    Member{.id = "u_bo", .name = "Bo Berg", .kind = "member"},
                    Member{.id = "u_cy", .name = "Cy", .kind = "guest", .revoked = true}};
  detail.invites = {Invitation{.hash = "h1", .email = "di@example.com", .expires = 0},
                    Invitation{.hash = "h2", .expires = 0}};
  auto window = open_loaded(detail);
  window.update([](RoomAccess& v, kit::Context<RoomAccess>& cx) {
    // The link of "h2" is stored under its hash and is also the last invitation, so the same link
    // can be copied from two places. "h1" has no stored link and therefore gets no copy button.
    v.state.links["h2"] = "http://web/?room=r1&invite=h2";
    v.state.last_invitation =
        shell::CreatedInvitation{.url = "http://web/?room=r1&invite=h2", .hash = "h2"};
    cx.notify();
  });
  for (const char* text : {"Invite someone", "One-time link ready", "People", "Not accepted yet",
                           "Close room", "Member", "Guest \u00B7 access removed"}) {
    EXPECT_TRUE(window.shows(text)) << text;
  }
  // The owner takes no row: the two others are rows 0 and 1.
  EXPECT_EQ(window.label(kit::ElementId("remove-member", 0)), "Remove");
  EXPECT_EQ(window.label(kit::ElementId("remove-member", 1)), "Disconnect again");
  EXPECT_EQ(window.find(kit::ElementId("remove-member", 2)), nullptr);
  // Only the invitation made in this window can be copied.
  EXPECT_EQ(window.find(kit::ElementId("copy-invite", 0)), nullptr);
  ASSERT_TRUE(window.press(kit::ElementId("copy-invite", 1)));
  EXPECT_EQ(window.label(kit::ElementId("copy-invite", 1)), "Copied");
  // The card of the last invitation says "Copied" as well, though only the row's button was
  // pressed, because both stand for the same link.
  EXPECT_EQ(window.label("copy-invitation"), "Copied");
  ASSERT_TRUE(window.press("room-link"));
  EXPECT_EQ(window.view().state.copied_text, "/?room=r1");
  EXPECT_EQ(window.label("room-link"), "Copied");
  // The state holds a single copied text, so copying the room's link takes the "Copied" label away
  // from the invitation.
  EXPECT_EQ(window.label(kit::ElementId("copy-invite", 1)), "Copy link");

  // Removing takes two clicks on the same control; another member's first click moves it.
  ASSERT_TRUE(window.press(kit::ElementId("remove-member", 0)));
  EXPECT_EQ(window.label(kit::ElementId("remove-member", 0)), "Confirm removal");
  EXPECT_EQ(window.texts("room-access-footer"),
            (std::vector<std::string>{"Refresh", "Cancel", "Done"}));
  // A window has one pending confirmation at a time. Arming "Close room" replaces the removal
  // armed above, whose button goes back to "Remove", so a second click there would only arm it
  // again.
  ASSERT_TRUE(window.press("close-room"));
  EXPECT_EQ(window.label("close-room"), "Confirm: close for everyone");
  EXPECT_EQ(window.label(kit::ElementId("remove-member", 0)), "Remove");
  ASSERT_TRUE(window.press("cancel-confirm"));
  EXPECT_EQ(window.label("close-room"), "Close room");
  EXPECT_EQ(window.texts("room-access-footer"), (std::vector<std::string>{"Refresh", "Done"}));
  // Every control was pressed once at most before another took over or "Cancel" was used, so no
  // confirmed action may have started.
  EXPECT_FALSE(window.view().state.busy);
}

TEST_F(RoomAccessWindow, WhatOthersAndOwnersOfOtherKindsSee) {
  sign_in_as_owner();
  struct Case {
    const char* name;
    RoomKind kind;
    const char* owner;
    // An optional holding 0 is still an expiry, and only `std::nullopt` means a room without one.
    // The rows with 0 therefore count as expiring.
    std::optional<std::int64_t> expires;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
    std::vector<const char*> buttons;
    std::vector<const char*> absent;
  };
  // "keep-room" needs both an expiry and the owner: the second row has only the expiry, the third
  // only the owner, and the fourth has both. "member-invite" stays absent in all four, as no row
  // is a private room seen by its owner.
  const std::vector<Case> cases = {
      {"private, not owner",
       RoomKind::Private,
       "u_other",
       std::nullopt,
       {"Ask the room owner to invite someone or change access.",
        "The room address is for people who already have access."},
       {"Invite someone", "People"},
       {"room-link"},
       {"close-room", "member-invite", "guest-link"}},
      {"public, not owner, expiring",
       RoomKind::Public,
       "u_other",
       0,
       {"Public room. Anyone with the room link can join."},
       {"Ask the room owner to invite someone or change access."},
       {"room-link"},
       {"keep-room", "close-room"}},
      {"public, owner",
       RoomKind::Public,
       kMe,
       std::nullopt,
       {},
       {"Invite someone"},
       {"close-room"},
       {"member-invite", "keep-room"}},
      {"direct, owner, expiring",
       RoomKind::Direct,
       kMe,
       0,
       {"1-to-1 call. You and the first person to join. The same guest can return."},
       {},
       {"keep-room", "close-room"},
       {"member-invite"}},
  };
  for (const Case& c : cases) {
    Detail detail = room_detail(c.kind, c.owner);
    detail.room.expires = c.expires;
    auto window = open_loaded(detail);
    for (const auto& text : c.shown) EXPECT_TRUE(window.shows(text)) << c.name << ": " << text;
    for (const auto& text : c.hidden) EXPECT_FALSE(window.shows(text)) << c.name << ": " << text;
    for (const char* id : c.buttons) EXPECT_NE(window.find(id), nullptr) << c.name << ": " << id;
    for (const char* id : c.absent) EXPECT_EQ(window.find(id), nullptr) << c.name << ": " << id;
    // Tests whether an expiry is present and not its value, so the rows with 0 go through this
    // check.
    if (c.expires) {
      const auto texts = window.texts();
      // Only the start and the end of the sentence are compared, which leaves the formatted time
      // in the middle out of the test.
      EXPECT_TRUE(std::ranges::any_of(texts, [](const std::string& t) {
        return t.starts_with("Available until ") &&
               t.ends_with(" if unused. Active calls stay open.");
      })) << c.name;
    }
    app.close_window(window.id());
    settle();
  }
}

TEST_F(RoomAccessWindow, NotInTheCallListsAbsentAndAwayPeopleWithTheirPokeState) {
  auto call = current_call("r1", true);
  Detail detail = room_detail(RoomKind::Public, "u_other");
  // Of these five, "me" is the user and "u_here" is in the call, so three rows remain: "u_away" as
  // 0, "u_gone" as 1 and "u_poked" as 2. That is why the poke button 2 reads "Poked" and button 3
  // does not exist.
  detail.people = std::vector<Person>{
      {"me", "Me"}, {"u_here", "Here"}, {"u_away", "Away"}, {"u_gone", "Gone"}, {"u_poked", "Po"}};
  auto window = open_loaded(detail);
  app.update(call, [&](call::Call& c, kit::Context<call::Call>& cx) {
    // The identity carries a device after the colon. It must still match the person "u_here", or
    // that person would be listed as absent.
    c.members.push_back(app.insert(call::Member{.identity = "u_here:laptop", .name = "Here"}));
    c.members.push_back(
        app.insert(call::Member{.identity = "u_away", .name = "Away", .away = true}));
    c.poked["u_poked"] = call::PokeState::Reached;
    cx.notify();
  });
  // The call was changed after the window opened, so the window is linked to it here before its
  // texts are read.
  window.update([](RoomAccess& v, kit::Context<RoomAccess>& cx) { v.link_room_access_call(cx); });
  settle();
  EXPECT_TRUE(window.shows("Not in the call"));
  EXPECT_TRUE(window.shows("Stepped away into another call"));
  EXPECT_TRUE(window.shows("Can join this room"));
  EXPECT_TRUE(window.shows("Poked. They can join from the card by their call."));
  EXPECT_FALSE(window.shows("Here"));
  EXPECT_EQ(window.label(kit::ElementId("poke", 0)), "Poke");
  EXPECT_EQ(window.label(kit::ElementId("poke", 2)), "Poked");
  EXPECT_EQ(window.find(kit::ElementId("poke", 3)), nullptr);

  // Stepping away hides the section.
  app.update(call, [](call::Call& c, kit::Context<call::Call>& cx) {
    // This is the user's own call being away, unlike the `away` flag of a single member above,
    // which only changes that member's line.
    c.away = true;
    cx.notify();
  });
  settle();
  EXPECT_FALSE(window.shows("Not in the call"));
}

TEST_F(RoomAccessWindow, AChangedTokenEndsTheWindowsWork) {
  sign_in_as_owner();
  auto window = open_loaded(room_detail(RoomKind::Private));
  // A stored link and an armed confirmation are put in place so that their disappearance after the
  // token change can be seen.
  window.update([](RoomAccess& v, kit::Context<RoomAccess>& cx) {
    v.state.links["h"] = "l";
    v.confirm = {PendingConfirmation::Kind::CloseRoom, {}};
    cx.notify();
  });
  // A new sign-in to the same account changes the token too.
  update_shell([](shell::Shell& s) { s.session.token = "token-2"; });
  const RoomAccess& view = window.view();
  EXPECT_TRUE(view.state.session_rejected);
  EXPECT_FALSE(view.state.detail);
  EXPECT_TRUE(view.state.links.empty());
  EXPECT_EQ(view.confirm, PendingConfirmation{});
  EXPECT_EQ(window.texts("room-access-status"), (std::vector<std::string>{kAccountChangedText}));
  EXPECT_EQ(window.texts("room-access-footer"), (std::vector<std::string>{"Done"}));
  // Nothing runs any more, and copying is refused.
  window.update([](RoomAccess& v, kit::Context<RoomAccess>& cx) {
    // Called directly and not through a button, since the footer has only "Done" left. The methods
    // themselves have to refuse once the session is rejected.
    v.run_room_access_action(shell::RoomAccessAction::Refresh, cx);
    v.copy_room_link("x", cx);
  });
  EXPECT_FALSE(window.view().state.busy);
  EXPECT_FALSE(window.view().state.copied_text);
}

TEST_F(RoomAccessWindow, NewRoomIsBroughtForwardUntilItEndsItsWork) {
  // Goes through the opening function that looks for an existing window, so the second call brings
  // the first window forward and the count stays at 1.
  open_room_access_window(app, std::nullopt);
  settle();
  open_room_access_window(app, std::nullopt);
  settle();
  auto open = testing::room_access_windows(app);
  ASSERT_EQ(open.size(), 1u);
  RoomAccessDriver first(app, windows, open[0]);
  EXPECT_FALSE(first.view().state.busy) << "a window without a room refreshes nothing";
  // A window whose session was rejected has ended its work and is not used again, so the next
  // request for a new room opens a second one.
  first.update([](RoomAccess& v, auto&) { v.state.session_rejected = true; });
  open_room_access_window(app, std::nullopt);
  settle();
  EXPECT_EQ(testing::room_access_windows(app).size(), 2u);
  // Escape in an input closes the window.
  app.update(first.view().room_name_input,
             [](text_input::TextInput&, kit::Context<text_input::TextInput>& cx) {
               cx.emit(text_input::TextInputEvent::Cancel);
             });
  settle();
  // Only the window whose input sent Cancel closes, which takes the count from 2 back to 1.
  EXPECT_EQ(testing::room_access_windows(app).size(), 1u);
}

TEST_F(RoomAccessWindow, HomesNewRoomAndTheCallWindowsControlOpenIt) {
  update_shell([](shell::Shell& s) { s.session.server = "http://127.0.0.1:9"; });
  app::program_home_actions().open_room_access(app, std::nullopt);
  settle();
  app::with_shell_hooks({}).open_room_access(app, "r1");
  settle();
  std::vector<std::string> titles;
  for (const auto* host : windows.hosts()) titles.push_back(host->options.title);
  // The hosts come in the order of opening, so the titles also show which entry point opened which
  // window.
  EXPECT_EQ(titles, (std::vector<std::string>{"New room", "Room access"}));
  auto open = testing::room_access_windows(app);
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(RoomAccessDriver(app, windows, open[1]).view().state.room_id, "r1");
  EXPECT_TRUE(RoomAccessDriver(app, windows, open[1]).view().state.busy) << "its first read runs";
}

// People reads while the user is in a connected call in the room: at most three per call, one
// at a time; a failed read reports after its pause; late results are recognised.
TEST_F(RoomAccessWindow, PeopleReadsAreCountedAndLateResultsDropped) {
  auto call = current_call("r1", false);
  auto window = open_loaded(room_detail(RoomKind::Public, "u_other"));
  auto link = [&] {
    window.update([](RoomAccess& v, kit::Context<RoomAccess>& cx) { v.link_room_access_call(cx); });
    settle();
  };
  link();
  EXPECT_EQ(window.view().people_request, 0u) << "no read while the call is connecting";

  // The call holds its engine behind an interface; the cast reaches the fake one, through which
  // the test plays the service's events.
  auto* engine = dynamic_cast<call::testing::FakeCallEngine*>(app.read(call).engine.get());
  ASSERT_NE(engine, nullptr);
  engine->send(orvix_core::call::event::Connected{"r1", "me:1", {}});
  settle();
  EXPECT_EQ(window.view().people_request, 1u);
  EXPECT_TRUE(window.view().state.loading);
  // The real refusal has to arrive before the fake clock is moved, because the pause's timer
  // exists only from then on. 1900 ms then falls just short of the 2 s pause, and another 100 ms
  // completes it.
  wait_for_failed_read();
  executor.advance(1900ms);
  EXPECT_TRUE(window.view().state.loading) << "a failed read waits 2 s before it reports";
  EXPECT_EQ(window.view().people_request, 1u);
  executor.advance(100ms);
  EXPECT_EQ(window.view().people_request, 2u) << "the next attempt follows at once";
  EXPECT_EQ(window.view().state.reload_attempts, 2u);

  const kit::EntityId key = call.id();
  const std::vector<Person> people = {{"u_x", "X"}};
  // A result of an earlier read, or for another call, is dropped.
  window.update([&](RoomAccess& v, kit::Context<RoomAccess>& cx) {
    // Request 2 is the current one, so a result numbered 1 is late. The next line has the right
    // number but the key of another call. Both must leave the running read alone.
    v.apply_room_people(people, key, 1, v.state.revision, cx);
    v.apply_room_people(people, key + 1000, 2, v.state.revision, cx);
  });
  EXPECT_TRUE(window.view().state.loading);
  EXPECT_FALSE(window.view().state.detail->people);
  // A result that started before a newer detail gives its attempt back, and the next starts.
  window.update([&](RoomAccess& v, kit::Context<RoomAccess>& cx) {
    v.apply_room_people(people, key, 2, v.state.revision + 1, cx);
  });
  // The dropped result lowers the attempts from 2 to 1 and the read that follows raises them to 2
  // again, while the request number, which is never given back, goes from 2 to 3.
  EXPECT_EQ(window.view().state.reload_attempts, 2u);
  EXPECT_EQ(window.view().people_request, 3u);
  // The current read's people are taken, and no further read is made for this call.
  window.update([&](RoomAccess& v, kit::Context<RoomAccess>& cx) {
    v.apply_room_people(people, key, 3, v.state.revision, cx);
  });
  EXPECT_EQ(window.view().state.detail->people, people);
  EXPECT_TRUE(window.view().state.loaded_for_call);
  EXPECT_EQ(window.view().people_request, 3u);
  // The real third read may still be refused after its people were taken by hand. Its failure and
  // the long advance must not lead to a fourth request.
  wait_for_failed_read();
  executor.advance(10s);
  EXPECT_EQ(window.view().people_request, 3u);
}

TEST_F(RoomAccessWindow, ThreeFailedPeopleReadsAreTheLastForThatCall) {
  auto call = current_call("r1", true);
  auto window = open_loaded(room_detail(RoomKind::Public, "u_other"));
  window.update([](RoomAccess& v, kit::Context<RoomAccess>& cx) {
    v.link_room_access_call(cx);
    // Asks for the details on top of the linking, which may have begun a read already; the total
    // must still come to three, as reads do not overlap.
    v.load_room_details(cx);
  });
  settle();
  // Each turn lets one real refusal arrive and then runs out its 2 s pause, which reports the
  // failure and, while attempts remain, starts the next read.
  for (int i = 0; i < 3; ++i) {
    wait_for_failed_read();
    executor.advance(2s);
  }
  // Leaves room for a fourth read to show itself. The counters stay at 3 and `loading` is off, so
  // the window has stopped trying.
  executor.advance(2s);
  EXPECT_EQ(window.view().people_request, 3u);
  EXPECT_EQ(window.view().state.reload_attempts, 3u);
  EXPECT_FALSE(window.view().state.loading);
}

}  // namespace
}  // namespace orvix_desktop::rooms
