// Two desktops' Calls on real engines in one room of the development server, with a third
// participant whose computer transcribes: each desktop sees the other as a member, both see who
// transcribes and who could, and both show the same transcript, each with its own words marked.
#include <gtest/gtest.h>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/member_rows.h"
#include "apps/desktop/tests/support/devserver_calls.h"
#include "apps/desktop/tests/support/pump.h"
#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/livekit/testing/devserver_suite.h"

namespace orvix_desktop::call::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRoom = "two-desks";

class TwoDesktops : public livekit::test::DevserverSuite {
 protected:
  void TearDown() override {
    calls_.clear();
    carol.reset();
    executor.run_until_idle();
    EXPECT_TRUE(pump_until(
        [&] {
          return std::all_of(torn_down_.begin(), torn_down_.end(),
                             [](const auto& e) { return e->is_set(); });
        },
        10s));
  }

  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return desktop_test::pump_until([&] { executor.run_until_idle(); }, done, limit);
  }

  // A desktop's Call for `identity`.
  kit::Entity<Call> desktop(const std::string& identity, const std::string& name) {
    torn_down_.push_back(std::make_shared<orvix_core::runtime::Event>());
    calls_.push_back(desktop_test::join_devserver_call(app, executor,
                                                       {.media_url = server_->media_url(),
                                                        .room = kRoom,
                                                        .identity = identity,
                                                        .name = name,
                                                        .room_name = "Desks",
                                                        .torn_down = torn_down_.back()}));
    return calls_.back();
  }

  std::vector<std::string> member_identities(const kit::Entity<Call>& call) {
    std::vector<std::string> out;
    for (const auto& m : app.read(call).members) out.push_back(app.read(m).identity);
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::pair<std::string, bool>> said(const kit::Entity<Call>& call) {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& e : app.read(app.read(call).transcript).entries) {
      if (e.line) out.emplace_back(e.line->name + ": " + e.line->text, e.line->own);
    }
    return out;
  }

  kit::testing::FakeExecutor executor;
  kit::App app{{.executor = executor}};
  // Carol, whose computer transcribes the call.
  std::optional<desktop_test::PeerEngine> carol;

 private:
  std::vector<kit::Entity<Call>> calls_;
  std::vector<std::shared_ptr<orvix_core::runtime::Event>> torn_down_;
};

TEST_F(TwoDesktops, EachSeesTheOthersRowAndTheSameTranscriptWithItsOwnWordsMarked) {
  auto alice = desktop("alice:desk", "Alice");
  auto bob = desktop("bob:desk", "Bob");
  ASSERT_TRUE(pump_until([&] {
    return app.read(alice).leg == Leg::Connected && app.read(bob).leg == Leg::Connected &&
           app.read(alice).members.size() == 1 && app.read(bob).members.size() == 1;
  }));
  EXPECT_EQ(member_identities(alice), std::vector<std::string>{"bob:desk"});
  EXPECT_EQ(member_identities(bob), std::vector<std::string>{"alice:desk"});

  carol.emplace(server_->media_url(), kRoom, "carol:desk");
  ASSERT_TRUE(pump_until(
      [&] { return app.read(alice).members.size() == 2 && app.read(bob).members.size() == 2; }));
  // The others see Carol as soon as the media server lets her in, which under load is well
  // before her engine has finished connecting and holds the room her writes go through.
  ASSERT_TRUE(pump_until([&] { return carol->connected(); }));
  ASSERT_TRUE(carol->transcribes_with());
  for (const auto& call : {alice, bob}) {
    ASSERT_TRUE(pump_until([&] {
      const Call& c = app.read(call);
      return c.transcriber && collect_member_rows(c.members, app).size() == 1;
    }));
    const Call& c = app.read(call);
    EXPECT_EQ(c.transcriber->identity, "carol:desk");
    EXPECT_FALSE(c.transcriber->is_local);
    ASSERT_NE(c.transcriber->model, nullptr);
    EXPECT_EQ(c.transcriber->model->id, desktop_test::kPeerTranscribes);
    const auto rows = collect_member_rows(c.members, app);
    EXPECT_EQ(rows[0].identity, "carol:desk");
    EXPECT_EQ(rows[0].model->id, desktop_test::kPeerTranscribes);
  }

  const auto now_ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
  ASSERT_TRUE(carol->says(
      {{.id = 1, .speaker = "alice:desk", .at_ms = now_ms, .text = "hello Bob", .done = true},
       {.id = 2,
        .speaker = "bob:desk",
        .at_ms = now_ms + 1000,
        .text = "hi Alice",
        .done = true}}));
  ASSERT_TRUE(pump_until([&] { return said(alice).size() == 2 && said(bob).size() == 2; }));
  // Names are the members' display names as the room gives them; each desktop marks its own.
  const std::string alice_name = app.read(app.read(bob).members[0]).identity == "alice:desk"
                                     ? app.read(app.read(bob).members[0]).name
                                     : app.read(app.read(bob).members[1]).name;
  const std::string bob_name = app.read(app.read(alice).members[0]).name;
  EXPECT_EQ(said(alice), (std::vector<std::pair<std::string, bool>>{
                             {"Alice: hello Bob", true}, {bob_name + ": hi Alice", false}}));
  EXPECT_EQ(said(bob), (std::vector<std::pair<std::string, bool>>{
                           {alice_name + ": hello Bob", false}, {"Bob: hi Alice", true}}));
}

}  // namespace
}  // namespace orvix_desktop::call::testing
