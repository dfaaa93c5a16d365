// A poke between two programs on the development server: Alice, in her call, pokes Bob, who is
// in a call of his own. Bob's call shows the card with its chime; he accepts, his call (alone)
// ends and he joins Alice's, where she sees him arrive. Both run the program's own Shell, call
// host, engines and service requests.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/hold_to_talk.h"
#include "apps/desktop/src/state/call/start_call.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/app/default_shell_hooks.h"
#include "apps/desktop/src/app/set_up_app.h"
#include "apps/desktop/tests/support/devserver.h"
#include "core/call/detached_thread.h"
#include "platform/kit/app.h"
#include "platform/kit/qt_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/testing/offscreen_app.h"
#include "platform/linux/keys/testing/fake_key_state.h"

namespace orvix_desktop {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = orvix_core::http::Json;

class CallDevserver : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    devserver_ = new desktop_test::Devserver(fs::temp_directory_path() /
                                             ("orvix-poke-" + std::to_string(::getpid()) + ".log"));
  }
  static void TearDownTestSuite() {
    delete devserver_;
    devserver_ = nullptr;
  }
  void SetUp() override {
    if (!devserver_->running()) GTEST_SKIP() << "the development server did not start";
    kit::testing::ensure_offscreen_app();
    folder_ = fs::temp_directory_path() / ("orvix-poke-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "alice");
    fs::create_directories(folder_ / "bob");
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_);
    sink->set_pattern("%l %n: %v");
    spdlog::drop_all();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("", sink));
    spdlog::default_logger()->set_level(spdlog::level::debug);
  }
  void TearDown() override {
    spdlog::drop_all();
    fs::remove_all(folder_);
  }

  // A request to the service answered with 200, as JSON.
  static Json ask(const std::string& path, const Json& body, const std::string& token = {}) {
    auto answer = devserver_->request(devserver_->service() + path, "POST", body.dump(), token);
    EXPECT_TRUE(answer && answer->first == 200) << path << ": " << (answer ? answer->second : "");
    if (!answer || answer->first != 200) return Json::object();
    return Json::parse(answer->second);
  }
  // Signs `email` in with the code the service sent and names the account: the session token.
  static std::string sign_in(const std::string& email, const std::string& name) {
    return devserver_->sign_up(email, name).value_or(desktop_test::DevAccount{}).token;
  }

  // One person's program: its App set up with the saved session, as at start.
  struct Program {
    kit::testing::FakeWindowSystem windows;
    kit::App app;
    Program(kit::Executor& executor, const fs::path& folder, const std::string& name,
            const std::string& token)
        : app({.executor = executor, .window_system = &windows}) {
      // Nobody holds a key here; the test display may be shared with other tests.
      app.set_global(
          call::TalkKeys{.reader = std::make_shared<orvix_linux::keys::testing::FakeKeyState>()});
      startup::set_up_app(
          app,
          startup::Launch{.session = {.server = devserver_->service(),
                                      .web = devserver_->service(),
                                      .name = name,
                                      .token = token},
                          .urls = std::make_shared<UrlQueue>()},
          startup::SetUpDeps{.hooks = default_shell_hooks(), .store_file = folder / "local.json"});
    }
    const Shell& shell() { return app.read(global_shell(app)); }
    void join(const std::string& room, const std::string& name) {
      app.update(global_shell(app), [&](Shell& s, kit::Context<Shell>& cx) {
        call::start_call_engine(s, {.room = room, .name = name}, cx);
      });
    }
    std::optional<kit::Entity<call::Call>> current() {
      if (!shell().current_call) return std::nullopt;
      return shell().current_call->call;
    }
    bool in_call(const std::string& room) {
      auto c = current();
      return c && app.read(*c).room == room && app.read(*c).leg == call::Leg::Connected;
    }
  };

  static desktop_test::Devserver* devserver_;
  fs::path folder_;
  // Lives as long as the process: the call's peer connections still log through this sink
  // after the test has ended, down to the static destructors at exit.
  std::ostringstream& log_ = *new std::ostringstream;
};

desktop_test::Devserver* CallDevserver::devserver_ = nullptr;

TEST_F(CallDevserver, BobIsPokedIntoAlicesCallAndAcceptsIt) {
  const std::string alice_token = sign_in("alice@example.com", "Alice");
  const std::string bob_token = sign_in("bob@example.com", "Bob");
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
    Program alice(executor, folder_ / "alice", "Alice", alice_token);
    Program bob(executor, folder_ / "bob", "Bob", bob_token);
    alice.join(standup, "Standup");
    bob.join(design, "Design");
    ASSERT_TRUE(
        executor.run_until([&] { return alice.in_call(standup) && bob.in_call(design); }, 20s))
        << log_.str();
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
    ASSERT_TRUE(shown) << log_.str();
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
    ASSERT_TRUE(executor.run_until([&] { return bob.in_call(standup); }, 20s)) << log_.str();
    EXPECT_EQ(bob.app.read(bob_first_call).leg, call::Leg::Ended);
    EXPECT_FALSE(bob.shell().held_call);
    ASSERT_TRUE(executor.run_until(
        [&] {
          const auto& members = alice.app.read(alice_call).members;
          return members.size() == 1 && alice.app.read(members[0]).name == "Bob";
        },
        15s))
        << log_.str();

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
  EXPECT_TRUE(orvix_core::call::wait_for_detached_threads(std::chrono::milliseconds(10s)));
}

}  // namespace
}  // namespace orvix_desktop
