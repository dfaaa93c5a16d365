// Pokes received: which call shows the card, one card and one chime per poke, older and over
// pokes, the card's 10 minutes, and the card that asks the user back into the call on hold.
#include "apps/desktop/src/state/call/poke_invitations.h"
#include "apps/desktop/src/state/call/poke_routing.h"
#include "apps/desktop/src/state/call/switching.h"
#include "apps/desktop/tests/state/call/shell_calls_fixture.h"

namespace orvix_desktop::call::testing {
namespace {

using namespace std::chrono_literals;

// Each helper runs the Shell's own step in an update and then settles, so a card or chime read
// afterwards includes the work that step queued.
class PokesReceived : public ShellCallsFixture {
 protected:
  // `at` orders the pokes and is compared with the times in `poke_over`; the tests use small
  // numbers such as 10 and 20.
  void poke(std::string room, std::uint64_t at, std::string from = "Ann") {
    on_shell([&](shell::Shell& s, kit::Context<shell::Shell>& cx) {
      route_poke(s, {.room = room, .room_name = "Room " + room, .from = from, .at = at}, cx);
    });
  }
  void over(std::string room, std::uint64_t at) {
    on_shell(
        [&](shell::Shell& s, kit::Context<shell::Shell>& cx) { note_poke_over(s, room, at, cx); });
  }
  // Reads through `current_call` without a check, so a test must have entered a call before asking
  // for the card.
  std::optional<PokeInvitation> card() { return app.read(shell().current_call->call).poke; }
  std::string card_room() { return card() ? card()->room : "none"; }
};

TEST_F(PokesReceived, TheNewestPokeOfAnotherCallIsShownOnceWithOneChime) {
  sign_in();
  // The same poke is sent again below and then shows with a chime, so this one must leave no trace
  // that would make the later one count as old or repeated.
  poke("room-b", 10);  // no call: nothing to show it in
  enter("room-a", {"bob:1"});

  struct Step {
    std::string what;
    std::function<void()> run;
    std::string card_room;
    int chimes;
  };
  // The steps share one call and run in order, each building on the one before; `chimes` is the
  // total so far, not the count for that step.
  const std::vector<Step> steps = {
      {"a poke for the call the user is in", [&] { poke("room-a", 10); }, "none", 0},
      {"a room id that is not one", [&] { poke("../etc", 10); }, "none", 0},
      {"a poke for another room", [&] { poke("room-b", 10); }, "room-b", 1},
      {"the same poke again", [&] { poke("room-b", 10); }, "room-b", 1},
      {"an older poke", [&] { poke("room-c", 5); }, "room-b", 1},
      {"a newer poke", [&] { poke("room-c", 20); }, "room-c", 2},
      {"its call over before the card's time", [&] { over("room-c", 15); }, "room-c", 2},
      {"its call over at the card's time", [&] { over("room-c", 20); }, "none", 2},
      {"a poke of a call already over", [&] { poke("room-c", 20); }, "none", 2},
      {"over noted before the poke arrives",
       [&] {
         // The end is noted at 30, so a poke at 30 is refused, while the next step's poke at 31
         // counts as a new call of that room.
         over("room-d", 30);
         poke("room-d", 30);
       },
       "none", 2},
      {"a later poke of that room", [&] { poke("room-d", 31); }, "room-d", 3},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.run();
    EXPECT_EQ(card_room(), step.card_room);
    EXPECT_EQ(host->poke_sounds, step.chimes);
  }
  // Of the two ends noted for room-c, 15 and 20, the later one is kept.
  EXPECT_EQ(shell().poke_over.at("room-c"), 20u);
  EXPECT_FALSE(shell().poke_over.contains("../etc"));
  EXPECT_THAT(log(), ::testing::HasSubstr("poked room=room-b from=Ann"));
  EXPECT_THAT(log(), ::testing::HasSubstr("the call you were poked into is over room=room-c"));
}

// Room-b's card would run out at 600 s; room-c's arrives at 300 s and so runs out at 900 s. The
// checks fall at 600, 899 and 900 s, so a timer that cleared whatever card was showing would fail
// the first.
TEST_F(PokesReceived, TheTenMinutesOfAnOlderCardLeaveANewerOne) {
  sign_in();
  enter("room-a", {"bob:1"});
  poke("room-b", 10);
  executor.advance(300s);
  poke("room-c", 20);
  executor.advance(300s);
  settle();
  EXPECT_EQ(card_room(), "room-c");
  executor.advance(299s);
  EXPECT_EQ(card_room(), "room-c");
  executor.advance(1s);
  EXPECT_EQ(card_room(), "none");
}

// `back` depends on the room poked from: true for room-a, which is on hold, and false for room-c,
// whose later poke (41 after 40) replaces the card.
TEST_F(PokesReceived, APokeFromTheCallOnHoldAsksTheUserBack) {
  sign_in();
  hold_a_in_b();
  ASSERT_EQ(held_room(), "room-a");

  poke("room-a", 40);
  ASSERT_TRUE(card());
  EXPECT_TRUE(card()->back);
  poke("room-c", 41);
  EXPECT_FALSE(card()->back);

  // "No" takes the card away, once.
  int notifies = 0;
  auto watch = app.observe(shell().current_call->call.id(), [&](kit::App&) { ++notifies; });
  // The second round finds no card to take away and must not notify again, so the count stays at
  // 1.
  for (int i = 0; i < 2; ++i) {
    app.update(shell().current_call->call,
               [](Call& c, kit::Context<Call>& cx) { decline_poke(c, cx); });
    settle();
  }
  EXPECT_EQ(card_room(), "none");
  EXPECT_EQ(notifies, 1);
}

TEST_F(PokesReceived, AnEndedCallShowsNoCard) {
  sign_in();
  const auto call = enter("room-a", {});
  // Calls `on_poked` directly, past the Shell's routing, so that the ended leg alone decides:
  // room-b is another room and no earlier card exists.
  app.update(call, [](Call& c, kit::Context<Call>& cx) {
    c.leg = Leg::Ended;
    on_poked(c, {.room = "room-b", .room_name = "B", .from = "Ann", .at = 1}, cx);
  });
  EXPECT_FALSE(app.read(call).poke);
  EXPECT_EQ(host->poke_sounds, 0);
}

}  // namespace
}  // namespace orvix_desktop::call::testing
