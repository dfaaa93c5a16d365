// The Shell steps a Call asks of the program's host: none runs inside the Call update that asked
// for it, and those asked for in one update run after it in the order they were asked for.
#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/engine_events.h"
#include "apps/desktop/src/state/call/poke_routing.h"
#include "apps/desktop/src/state/call/shell_call_host.h"
#include "apps/desktop/src/state/call/switching.h"
#include "apps/desktop/tests/state/call/shell_calls_fixture.h"

namespace orvix_desktop::call::testing {
namespace {

namespace ev = orvix_core::call::event;

// The program's host for the Shell's steps; the service, speech models and chime stay fake.
class ShellStepsHost : public FakeCallHost {
 public:
  using FakeCallHost::FakeCallHost;

  void move_into_poked_call(kit::App& app, CallTarget target) override {
    program_->move_into_poked_call(app, std::move(target));
  }
  void expire_session(kit::App& app, std::string room, std::optional<std::string> token) override {
    program_->expire_session(app, std::move(room), std::move(token));
  }
  void on_poked(kit::App& app, PokeInvitation poke) override {
    program_->on_poked(app, std::move(poke));
  }
  void on_poked_call_over(kit::App& app, std::string room, std::uint64_t at) override {
    program_->on_poked_call_over(app, std::move(room), at);
  }
  void keep_screen_choice(kit::App& app, std::string token) override {
    program_->keep_screen_choice(app, std::move(token));
  }

 private:
  std::shared_ptr<CallHost> program_ = make_shell_call_host();
};

class DeferredShellSteps : public ShellCallsFixture {
 protected:
  DeferredShellSteps() {
    host = std::make_shared<ShellStepsHost>(executor);
    app.global<CallSeams>().host = host;
  }
  const Call& current() { return app.read(shell().current_call->call); }
};

TEST_F(DeferredShellSteps, APokeAndTheEndOfItsCallHeardInOneUpdateReachTheShellAfterItInOrder) {
  sign_in();
  const auto held = hold_a_in_b();
  ASSERT_EQ(held_room(), "room-a");

  // The call on hold hears both; its update must not reach the Shell or the current call.
  app.update(held, [&](Call& c, kit::Context<Call>& cx) {
    handle_engine_event(c, ev::Poke{"room-c", "Room C", "Ann", 10}, cx);
    handle_engine_event(c, ev::PokeOver{"room-c", 10}, cx);
    EXPECT_FALSE(shell().poke_over.contains("room-c")) << "the poke's end was noted at once";
    EXPECT_FALSE(current().poke) << "the poke was shown at once";
    EXPECT_EQ(host->poke_sounds, 0);
  });

  // Routed first (one card, one chime), then taken away by the end of its call; the other
  // order would drop the poke unseen.
  EXPECT_EQ(host->poke_sounds, 1);
  EXPECT_FALSE(current().poke);
  EXPECT_EQ(shell().poke_over.at("room-c"), 10u);
  const std::string text = log();
  const auto shown = text.find("poked room=room-c from=Ann");
  const auto over = text.find("the call you were poked into is over room=room-c");
  ASSERT_NE(shown, std::string::npos);
  ASSERT_NE(over, std::string::npos);
  EXPECT_LT(shown, over);
}

// The desktop's screen-sharing dialog granted a share: its choice goes into the settings, so
// that the next run of the program starts its share from it; the newest one wins.
TEST_F(DeferredShellSteps, AGrantedShareKeepsItsChoiceInTheSettings) {
  sign_in();
  const auto call = enter("room-a", {"bob:1"});
  app.update(call, [&](Call& c, kit::Context<Call>& cx) {
    handle_engine_event(c, ev::ScreenChoiceKept{"first-token"}, cx);
    EXPECT_FALSE(shell().store.call.screen_choice) << "the Shell changed inside the Call's update";
  });
  EXPECT_EQ(shell().store.call.screen_choice, "first-token");
  app.update(call, [&](Call& c, kit::Context<Call>& cx) {
    handle_engine_event(c, ev::ScreenChoiceKept{"second-token"}, cx);
  });
  EXPECT_EQ(shell().store.call.screen_choice, "second-token");
  EXPECT_EQ(log().find("first-token"), std::string::npos) << "a restore token was logged";
}

TEST_F(DeferredShellSteps, AcceptingAPokeMovesIntoItsCallOnlyAfterTheUpdateEnds) {
  sign_in();
  const auto first = enter("room-a", {"bob:1"});
  on_shell([&](shell::Shell& s, kit::Context<shell::Shell>& cx) {
    route_poke(s, {.room = "room-b", .room_name = "Room B", .from = "Ann", .at = 5}, cx);
  });
  ASSERT_TRUE(current().poke);
  expect_call("room-b", {"cid:1"});

  app.update(first, [&](Call& c, kit::Context<Call>& cx) {
    accept_poke(c, cx);
    EXPECT_FALSE(c.poke);
    EXPECT_FALSE(c.away);
    ASSERT_TRUE(shell().current_call);
    EXPECT_EQ(shell().current_call->call.id(), first.id()) << "moved at once";
    EXPECT_EQ(started_engines.size(), 1u);
  });

  EXPECT_EQ(current_room(), "room-b");
  EXPECT_EQ(held_room(), "room-a");
  EXPECT_TRUE(app.read(first).away);
  EXPECT_EQ(started_engines.size(), 2u);
}

}  // namespace
}  // namespace orvix_desktop::call::testing
