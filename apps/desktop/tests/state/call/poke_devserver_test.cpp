// A poke between two programs on the development server: Alice, in her call, pokes Bob, who is
// in a call of his own. Bob's call shows the card with its chime; he accepts, his call (alone)
// ends and he joins Alice's, where she sees him arrive. Both run the program's own Shell, call
// host, engines and service requests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/tests/support/captured_log.h"
#include "apps/desktop/tests/support/devserver_suite.h"
#include "apps/desktop/tests/support/engine_teardowns.h"
#include "apps/desktop/tests/support/offscreen_suite.h"
#include "apps/desktop/tests/support/signed_in_program.h"
#include "core/testing/test_folder.h"
#include "platform/kit/async/qt_executor.h"

namespace orvix_desktop::call {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;
using Program = desktop_test::SignedInProgram;

class PokeDevserver : public desktop_test::OffscreenSuite<desktop_test::DevserverSuite<>> {
 protected:
  // One person's program, as at start with the saved session, its data in a folder of its own.
  desktop_test::SignedInProgramOptions as(const std::string& name, const std::string& token) {
    fs::create_directories(folder_ / name);
    return {.server = devserver_->service(),
            .name = name,
            .token = token,
            .store_file = folder_ / name / "local.json"};
  }

  const orvix_core::testing::TestFolder scratch_{"orvix-poke"};
  const fs::path& folder_ = scratch_.path();
  desktop_test::CapturedLog log_{spdlog::level::debug};
};

TEST_F(PokeDevserver, BobIsPokedIntoAlicesCallAndAcceptsIt) {
  const std::string alice_token = signed_up("alice@example.com", "Alice").token;
  const std::string bob_token = signed_up("bob@example.com", "Bob").token;
  ASSERT_FALSE(alice_token.empty());
  ASSERT_FALSE(bob_token.empty());
  const std::string standup =
      ask("/api/rooms", {{"name", "Standup"}, {"kind", "public"}}, alice_token).value("id", "");
  const std::string design =
      ask("/api/rooms", {{"name", "Design"}, {"kind", "public"}}, bob_token).value("id", "");
  ASSERT_FALSE(standup.empty());
  ASSERT_FALSE(design.empty());
  // Only people who share a room can poke each other: Bob is a member of Alice's room.
  const std::string invitation =
      ask("/api/rooms/" + standup + "/invites", {{"kind", "member"}, {"email", "bob@example.com"}},
          alice_token)
          .value("hash", "");
  ASSERT_FALSE(invitation.empty());
  (void)ask("/api/rooms/" + standup + "/invites/" + invitation + "/accept", Json::object(),
            bob_token);

  kit::QtExecutor executor;
  {
    Program alice(executor, as("Alice", alice_token));
    Program bob(executor, as("Bob", bob_token));
    alice.join(standup, "Standup");
    bob.join(design, "Design");
    ASSERT_TRUE(
        executor.run_until([&] { return alice.in_call(standup) && bob.in_call(design); }, 20s))
        << log_.text();
    const auto alice_call = *alice.current();
    const auto bob_first_call = *bob.current();
    const std::string bob_identity = *bob.app.read(bob_first_call).identity;

    // Alice pokes Bob: the service reaches him in his call. The development server drops a
    // packet sent before Bob's receiving data channel has opened, which follows his join by a
    // moment (longer on a busy machine), and still answers "reached": so the test pokes again,
    // a few seconds apart, until the card shows.
    bool shown = false;
    for (int attempt = 0; attempt < 6 && !shown; ++attempt) {
      executor.run_until([] { return false; }, 1s);
      alice.app.update(alice_call, [&](call::Call& c, kit::Context<call::Call>& cx) {
        c.poked.erase(bob_identity);
        call::poke_member(c, bob_identity, "Bob", cx);
      });
      shown = executor.run_until([&] { return bob.app.read(bob_first_call).poke.has_value(); }, 3s);
    }
    ASSERT_TRUE(shown) << log_.text();
    const call::PokeInvitation card = *bob.app.read(bob_first_call).poke;
    EXPECT_EQ(card.room, standup);
    EXPECT_EQ(card.room_name, "Standup");
    EXPECT_EQ(card.from, "Alice");
    EXPECT_FALSE(card.back);
    // Bob's card may come before the service's answer to Alice: wait for that answer too.
    ASSERT_TRUE(executor.run_until(
        [&] {
          const auto& poked = alice.app.read(alice_call).poked;
          return poked.contains(bob_identity) &&
                 poked.at(bob_identity) != call::PokeState::Requested;
        },
        5s));
    EXPECT_EQ(alice.app.read(alice_call).poked.at(bob_identity), call::PokeState::Reached);
    EXPECT_EQ(alice.app.read(alice_call).notice->text, "Bob is poked");

    // Bob accepts: alone in his call, he leaves it and joins Alice's, where she sees him.
    bob.app.update(bob_first_call,
                   [](call::Call& c, kit::Context<call::Call>& cx) { call::accept_poke(c, cx); });
    ASSERT_TRUE(executor.run_until([&] { return bob.in_call(standup); }, 20s)) << log_.text();
    EXPECT_EQ(bob.app.read(bob_first_call).leg, call::Leg::Ended);
    EXPECT_FALSE(bob.shell().held_call);
    ASSERT_TRUE(executor.run_until(
        [&] {
          const auto& members = alice.app.read(alice_call).members;
          return members.size() == 1 && alice.app.read(members[0]).name == "Bob";
        },
        15s))
        << log_.text();

    // Both leave; each call reaches its program's history.
    for (Program* p : {&alice, &bob}) {
      const auto c = *p->current();
      p->app.update(c, [](call::Call& call, kit::Context<call::Call>& cx) {
        call::end_call_leg(call, false, cx);
      });
    }
    EXPECT_TRUE(executor.run_until(
        [&] {
          return !alice.current() && !bob.current() && bob.shell().store.history.size() == 2 &&
                 alice.shell().store.history.size() == 1;
        },
        15s))
        << "Bob's history holds Design and Standup, Alice's Standup";
    alice.app.quit();
    bob.app.quit();
    executor.run_until([] { return false; }, 200ms);
  }
  // The calls' engines tear down on threads of their own; the process must not end under them.
  EXPECT_TRUE(desktop_test::engine_teardowns()->wait(10s));
}

}  // namespace
}  // namespace orvix_desktop::call
