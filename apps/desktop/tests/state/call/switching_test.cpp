// Following a poke into another call: the call left goes on hold or ends, the held call comes
// back with the microphone and camera it was left with, a held call alone ends, and quitting
// ends every leg and records each.
#include "apps/desktop/src/state/call/switching.h"

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/shell/quit.h"
#include "apps/desktop/tests/state/call/shell_calls_fixture.h"
#include "apps/desktop/tests/support/written_store.h"
#include "core/store/store_file.h"

namespace orvix_desktop::call::testing {
namespace {

using namespace std::chrono_literals;

class SwitchingCalls : public ShellCallsFixture {};

TEST_F(SwitchingCalls, TheCallLeftGoesOnHoldOnlyWhenSomeoneElseIsInIt) {
  struct Case {
    std::string name;
    std::vector<std::string> others;  // in the current call "room-a"
    bool another_on_hold;             // "room-h" is on hold already
    std::string held_after;
    bool a_ends;
  };
  const std::vector<Case> cases = {
      {"with someone else: on hold", {"bob:1"}, false, "room-a", false},
      {"alone: it ends", {}, false, "", true},
      {"another call on hold: it ends, the other stays", {"bob:1"}, true, "room-h", true},
  };
  sign_in();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.another_on_hold) {
      enter("room-h", {"hal:1"});
      expect_call("room-a", c.others);
      move_into("room-a");
      connect("room-a");
      ASSERT_EQ(held_room(), "room-h");
    } else {
      enter("room-a", c.others);
    }
    const auto a = find("room-a");
    app.update(
        a, [](Call& call, kit::Context<Call>& cx) { set_call_option_and_notify(call, true, cx); });
    expect_call("room-b", {"cid:1"});
    move_into("room-b");
    EXPECT_EQ(current_room(), "room-b");
    EXPECT_EQ(held_room(), c.held_after);
    EXPECT_EQ(app.read(a).leg == Leg::Ended, c.a_ends);
    EXPECT_TRUE(app.read(shell().current_call->call).regular_window)
        << "the call window is chosen as in the call left";
    if (!c.held_after.empty()) {
      EXPECT_EQ(app.read(shell().current_call->call).held_room_name, "Room " + c.held_after);
    }
    // No call left for the next case.
    on_shell([](shell::Shell& s, kit::Context<shell::Shell>&) {
      s.current_call.reset();
      s.held_call.reset();
      s.ending_calls.clear();
    });
  }
}

TEST_F(SwitchingCalls, SteppingAwayTurnsEverythingOffAndComingBackRestoresIt) {
  sign_in();
  const auto a = enter("room-a", {"bob:1"});
  FakeCallEngine& engine_a = engine_of(a);
  // In room-a the microphone is on, the camera too, and Bob shares a screen.
  engine_a.send(orvix_core::call::event::MicChanged{true});
  app.update(a, [](Call& c, kit::Context<Call>& cx) {
    c.camera_state = CameraState::On;
    c.screens.push_back(cx.app().insert(Screen{.identity = "bob:1", .track = "TR_s"}));
  });
  settle();
  engine_a.log.clear();

  expect_call("room-b", {"cid:1"});
  move_into("room-b");
  connect("room-b");
  const Call& held = app.read(a);
  EXPECT_TRUE(held.away);
  EXPECT_TRUE(held.mic_before_away);
  EXPECT_TRUE(held.camera_before_away);
  EXPECT_EQ(held.known_shares, (std::set<ScreenKey>{{"bob:1", "TR_s"}}));
  EXPECT_EQ(held.camera_state, CameraState::Off);
  EXPECT_EQ(engine_a.log,
            (std::vector<std::string>{"set_mic off", "stop_camera", "stop_screen_share",
                                      "set_can_transcribe none", "set_away on"}));
  EXPECT_EQ(held.events.back().what, orvix_core::store::CallEventKind::SteppedAway);

  // Poked back: the two calls swap; room-b has someone in it, so it goes on hold.
  engine_a.log.clear();
  move_into("room-a");
  EXPECT_EQ(current_room(), "room-a");
  EXPECT_EQ(held_room(), "room-b");
  EXPECT_FALSE(app.read(a).away);
  // The can-transcribe announcement is renewed after the update (no model is installed).
  EXPECT_EQ(engine_a.log,
            (std::vector<std::string>{"set_away off", "set_mic on", "start_camera self-view",
                                      "set_can_transcribe none"}));
  EXPECT_EQ(app.read(a).notice->text, "Back in Room room-a");
  EXPECT_EQ(app.read(a).held_room_name, "Room room-b");

  // A poke for the current call's room changes nothing.
  move_into("room-a");
  EXPECT_EQ(current_room(), "room-a");
  EXPECT_EQ(held_room(), "room-b");
}

TEST_F(SwitchingCalls, AMicrophoneOnlyHeldOpenStaysOffAfterComingBack) {
  sign_in();
  const auto a = enter("room-a", {"bob:1"});
  app.update(a, [](Call& c, kit::Context<Call>&) {
    c.mic_on = true;
    c.talk_key_held = true;
  });
  expect_call("room-b", {"cid:1"});
  move_into("room-b");
  connect("room-b");
  engine_of(a).log.clear();
  move_into("room-a");
  EXPECT_EQ(engine_of(a).log,
            (std::vector<std::string>{"set_away off", "set_mic off", "set_can_transcribe none"}));
}

TEST_F(SwitchingCalls, AHeldCallThatEveryoneLeftEndsUnlessItsRoomReconnects) {
  sign_in();
  const auto a = hold_a_in_b();
  FakeCallEngine& engine_a = engine_of(a);
  engine_a.reconnecting = true;
  engine_a.send(orvix_core::call::event::MemberLeft{"bob:1", "CLIENT_INITIATED"});
  settle();
  executor.advance(2s);
  EXPECT_NE(app.read(a).leg, Leg::Ended) << "the room is reconnecting";
  engine_a.reconnecting = false;
  executor.advance(2s);
  settle();
  EXPECT_EQ(app.read(a).leg, Leg::Ended);
  EXPECT_EQ(held_room(), "");
  EXPECT_EQ(app.read(shell().current_call->call).notice->text, "The call in Room room-a ended");
}

TEST_F(SwitchingCalls, LeavingTheHeldCallEndsItAndWithoutSessionNothingMoves) {
  sign_in();
  const auto a = hold_a_in_b();
  on_shell([](shell::Shell& s, kit::Context<shell::Shell>& cx) { leave_held_call(s, cx); });
  EXPECT_EQ(app.read(a).leg, Leg::Ended);
  EXPECT_EQ(held_room(), "");
  EXPECT_EQ(app.read(shell().current_call->call).held_room_name, std::nullopt);

  on_shell([](shell::Shell& s, kit::Context<shell::Shell>&) { s.session.token.reset(); });
  move_into("room-c");
  EXPECT_EQ(current_room(), "room-b");
}

TEST_F(SwitchingCalls, QuittingEndsBothLegsAndRecordsEach) {
  sign_in();
  const auto a = hold_a_in_b();
  const auto b = find("room-b");
  ASSERT_EQ(held_room(), "room-a");

  shell::leave_call_on_quit(app);
  settle();
  EXPECT_EQ(app.read(a).leg, Leg::Ended);
  EXPECT_EQ(app.read(b).leg, Leg::Ended);
  // The current call first, then the one on hold.
  EXPECT_EQ(engine_of(b).log.front(), "leave_call");
  EXPECT_THAT(log(), ::testing::HasSubstr("left the call before quitting"));
  const auto stored =
      desktop_test::written_store(app, store_file).value_or(orvix_core::store::Store{});
  std::vector<std::string> rooms;
  for (const auto& item : stored.history) rooms.push_back(item.room_id);
  EXPECT_THAT(rooms, ::testing::UnorderedElementsAre("room-a", "room-b"));
}

}  // namespace
}  // namespace orvix_desktop::call::testing
