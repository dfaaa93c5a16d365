// Starting a call from the Shell, and the call on hold beside it.
#include "apps/desktop/src/state/call/start_call.h"

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/testing/fake_call_engine.h"
#include "apps/desktop/src/state/call/testing/fake_call_host.h"
#include "apps/desktop/src/state/shell/deep_links.h"
#include "apps/desktop/src/state/shell/shell_hooks.h"
#include "apps/desktop/tests/state/shell/shell_fixture.h"

namespace orvix_desktop::call {
namespace {

// Runs the real start steps of a real Shell with a fake engine and host, set as a global before
// any call starts.
class StartCallTest : public orvix_desktop::testing::ShellFixture {
 protected:
  StartCallTest() {
    // `host` is declared further down but is already built here, because member initializers run
    // before the constructor's body. Each call gets its own engine, while calls started by the
    // Shell share this host.
    app.set_global(
        CallSeams{.make_engine = []() -> std::expected<std::unique_ptr<CallEngine>, std::string> {
                    return std::make_unique<testing::FakeCallEngine>();
                  },
                  .host = host});
  }
  std::shared_ptr<testing::FakeCallHost> host = std::make_shared<testing::FakeCallHost>(executor);
  void start(CallTarget target) {
    // The start runs inside an update of the Shell; `settle()` then runs what it queued, so the
    // tests see the finished state.
    app.update(shell::global_shell(app), [&](shell::Shell& s, kit::Context<shell::Shell>& cx) {
      start_call_engine(s, std::move(target), cx);
    });
    settle();
  }
  // A call on a fake engine, for the Shell's held slot.
  kit::Entity<Call> fake_engine_call(std::string room_name) {
    // This call gets its own host and engine, so nothing it does shows up on the host of the call
    // being started.
    return create_call(app, {.room = "held", .name = std::move(room_name)},
                       {.session = {.name = "Me"},
                        .host = std::make_shared<testing::FakeCallHost>(executor),
                        .engine = std::make_unique<testing::FakeCallEngine>()});
  }
};

// Without a token no call is made; the room's id is kept in the sign-in request instead, so it is
// not lost.
TEST_F(StartCallTest, SignedOutTheRoomWaitsForTheSignIn) {
  set_up({.server = "http://127.0.0.1:1", .name = "Me"});
  start({.room = "room-1", .name = "Standup", .unsaved = true});
  EXPECT_FALSE(shell().current_call);
  ASSERT_TRUE(shell().sign_in_request);
  EXPECT_EQ(shell().sign_in_request->target, "room-1");
}

TEST_F(StartCallTest, ANewCallBecomesCurrentAndKnowsTheCallOnHold) {
  set_up({.server = "http://127.0.0.1:1", .name = "Me", .token = "t", .camera = true});
  auto held = fake_engine_call("Design");
  app.update(shell::global_shell(app), [&](shell::Shell& s, kit::Context<shell::Shell>&) {
    // The held call is put in place before the start, because the new call takes over its name as
    // `held_room_name`.
    s.held_call = shell::CallSlot{.call = held, .subscription = {}};
  });
  start({.room = "room-1", .name = "Standup"});
  ASSERT_TRUE(shell().current_call);
  const Call& c = app.read(shell().current_call->call);
  EXPECT_EQ(c.room_name, "Standup");
  EXPECT_EQ(c.held_room_name, "Design");
  // The wish for a camera is only remembered at this point: the call has not connected yet, so the
  // camera itself is still off.
  EXPECT_TRUE(c.camera_on_connect);
  EXPECT_EQ(c.camera_state, CameraState::Off);
  EXPECT_FALSE(shell().main_window);

  // A second start while one is current changes nothing.
  const auto current = shell().current_call->call;
  start({.room = "room-2", .name = "Other"});
  EXPECT_EQ(shell().current_call->call, current);

  // A held call still joining or connected stays on hold; an ended one moves on.
  app.update(shell::global_shell(app), [&](shell::Shell& s, kit::Context<shell::Shell>& cx) {
    // Run once before and once after the held call ends. The first run must leave the slot alone;
    // the second moves the call to `ending_calls` and clears the name the current call shows for
    // it.
    release_ended_held_call(s, cx.app());
  });
  EXPECT_TRUE(shell().held_call);
  app.update(held, [](Call& c, kit::Context<Call>&) { c.leg = Leg::Ended; });
  app.update(shell::global_shell(app), [&](shell::Shell& s, kit::Context<shell::Shell>& cx) {
    release_ended_held_call(s, cx.app());
  });
  EXPECT_FALSE(shell().held_call);
  ASSERT_EQ(shell().ending_calls.size(), 1u);
  EXPECT_EQ(app.read(shell().current_call->call).held_room_name, std::nullopt);
}

TEST_F(StartCallTest, ALinkToASavedRoomStartsItsCallUnderItsNameWhenTheIdMatchesExactly) {
  set_up({.server = "http://127.0.0.1:1", .name = "Me", .token = "t"});
  // The link step reaches the call code only through this hook, so it must be set before a link is
  // followed.
  shell::shell_hooks(app).start_call = start_call_for_request;
  app.update(shell::global_shell(app), [&](shell::Shell& s, kit::Context<shell::Shell>&) {
    s.store.rooms.push_back({.id = "Room-A", .name = "Team"});
  });
  struct Case {
    const char* link_room;
    const char* name;
    bool unsaved;
  };
  // The two ids differ only in case. "room-a" does not match the saved "Room-A", so it starts as
  // an unsaved room with the general name "Call"; the exact id gets "Team".
  for (const Case& row : {Case{"room-a", "Call", true}, Case{"Room-A", "Team", false}}) {
    app.update(shell::global_shell(app), [&](shell::Shell& s, kit::Context<shell::Shell>& cx) {
      // A start while a call is current changes nothing, so without this reset the second row
      // would still see the first row's call.
      s.current_call.reset();
      shell::join_room_from_link(s, cx, row.link_room);
    });
    settle();
    ASSERT_TRUE(shell().current_call) << row.link_room;
    const Call& c = app.read(shell().current_call->call);
    EXPECT_EQ(c.room, row.link_room);
    EXPECT_EQ(c.room_name, row.name) << row.link_room;
    EXPECT_EQ(c.room_unsaved, row.unsaved) << row.link_room;
  }
}

}  // namespace
}  // namespace orvix_desktop::call
