// Two desktops' Calls on real engines in one room of the development server, with a third
// participant whose computer transcribes: each desktop sees the other as a member, both see who
// transcribes and who could, and both show the same transcript, each with its own words marked.
#include <gtest/gtest.h>

#include <thread>

#include "apps/desktop/src/call/call.h"
#include "apps/desktop/src/call/engine_adapter.h"
#include "apps/desktop/src/call/member_rows.h"
#include "apps/desktop/src/call/testing/fake_call_host.h"
#include "core/call/attributes.h"
#include "core/call/engine.h"
#include "core/call/transcript_send.h"
#include "core/runtime/testing/block_on.h"
#include "platform/kit/app.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/livekit/room_client.h"
#include "platform/livekit/testing/devserver_suite.h"

namespace orvix_desktop::call::testing {
namespace {

using namespace std::chrono_literals;
using orvix_core::call::TranscriptLine;
using orvix_core::call::TranscriptMessage;

constexpr const char* kRoom = "two-desks";
constexpr const char* kModel = "parakeet-tdt-0.6b-v3";

class TwoDesktops : public livekit::test::DevserverSuite {
 protected:
  // Dropping the handles lets the Calls and Carol's engine go, and the idle run lets the executor
  // finish what that queued. Each engine reports its end through an event, so the wait keeps
  // pumping until all are set or 10 seconds pass.
  void TearDown() override {
    calls_.clear();
    carol_.reset();
    executor.run_until_idle();
    EXPECT_TRUE(pump_until(
        [&] {
          return std::all_of(torn_down_.begin(), torn_down_.end(),
                             [](const auto& e) { return e->is_set(); });
        },
        10s));
  }

  // The fake executor runs tasks only when told, so this thread must keep running it while the
  // engines and the media server work in real time; the 5 ms sleep leaves them room. `done` is
  // called on this thread, after each run, so it can read `app`.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      executor.run_until_idle();
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  // A desktop's Call for `identity`, joined through its host's scripted join answer.
  kit::Entity<Call> desktop(const std::string& identity, const std::string& name) {
    auto host = std::make_shared<FakeCallHost>(executor);
    orvix_core::http::Json answer = orvix_core::http::Json::object();
    answer["identity"] = identity;
    answer["url"] = server_->media_url();
    answer["token"] = livekit::test::media_token(kRoom, identity);
    // Queued before create_call, so that the answer is there when the Call asks to join; its url
    // and token lead to the real media server.
    host->join_answers.push_back(answer);
    auto torn_down = std::make_shared<orvix_core::runtime::Event>();
    // The fixture keeps its own share of the event, since it is waited on after the Call has been
    // let go.
    torn_down_.push_back(torn_down);
    auto engine = start_engine_for_call(
        {.connector = std::make_shared<livekit::RoomClient>(), .torn_down = torn_down});
    EXPECT_TRUE(engine) << engine.error();
    // Held here as well as by the caller, so the Call lives until TearDown even after the test
    // body's handles are gone.
    calls_.push_back(create_call(app, {.room = kRoom, .name = "Desks"},
                                 {.session = {.server = "http://127.0.0.1:1", .name = name},
                                  .host = host,
                                  .engine = std::move(*engine)}));
    return calls_.back();
  }

  // Carol's engine, whose computer transcribes the call.
  void carol_joins() {
    auto torn_down = std::make_shared<orvix_core::runtime::Event>();
    torn_down_.push_back(torn_down);
    auto engine = orvix_core::call::Engine::start(
        {.connector = std::make_shared<livekit::RoomClient>(), .torn_down = torn_down});
    ASSERT_TRUE(engine);
    carol_ = std::move(*engine);
    // Taken before join_room, so that Connected finds a receiver which carol_connected can drain.
    carol_events_ = carol_->take_events();
    carol_->init_state();
    carol_->join_room({.identity = "carol:desk",
                       .url = server_->media_url(),
                       .token = livekit::test::media_token(kRoom, "carol:desk")});
  }
  // Whether Carol's engine reported its connection (her room is usable only then).
  bool carol_connected() {
    // Reading an event consumes it, so the finding is kept in connected_: a later call that finds
    // the queue empty still answers true.
    while (auto event = carol_events_->try_receive()) {
      if (std::holds_alternative<orvix_core::call::event::Connected>(*event)) connected_ = true;
    }
    return connected_;
  }
  std::shared_ptr<livekit::Room> carol_room() {
    // The lock covers only the copying of the pointer. The callers then block on a write without
    // holding it, and their copy keeps the room alive meanwhile.
    auto lock = carol_->state_handle()->lock();
    return carol_->state_handle()->state().room;
  }
  // Writes through Carol's room; false when her engine holds none (not connected, or gone).
  bool carol_sets(std::string_view key, std::string value) {
    std::shared_ptr<livekit::Room> room = carol_room();
    if (!room) return false;
    auto done = orvix_core::runtime::testing::block_on(
        carol_->executor(),
        orvix_core::call::set_attribute_with_timeout(room, std::string(key), value));
    // The result is nested, and a missing value at whichever level counts as a failed write.
    return done && done->has_value() && done->value().has_value();
  }
  bool carol_says(std::vector<TranscriptLine> lines) {
    std::shared_ptr<livekit::Room> room = carol_room();
    if (!room) return false;
    auto done = orvix_core::runtime::testing::block_on(
        carol_->executor(),
        orvix_core::call::send_transcript_ask(
            room, TranscriptMessage{TranscriptMessage::Lines{std::move(lines)}}, std::nullopt));
    return done && done->has_value() && done->value().has_value();
  }

  std::vector<std::string> member_identities(const kit::Entity<Call>& call) {
    std::vector<std::string> out;
    for (const auto& m : app.read(call).members) out.push_back(app.read(m).identity);
    // Sorted, so that a comparison does not depend on the order of the member rows.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::pair<std::string, bool>> said(const kit::Entity<Call>& call) {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& e : app.read(app.read(call).transcript).entries) {
      // Entries without a line are left out; the others become pairs such as {"Bob: hi Alice",
      // true}, where true marks the desktop's own words.
      if (e.line) out.emplace_back(e.line->name + ": " + e.line->text, e.line->own);
    }
    return out;
  }

  // Declared in this order because app is built on executor; on destruction the reverse holds, so
  // calls_ goes before app and app before executor.
  kit::testing::FakeExecutor executor;
  kit::App app{{.executor = executor}};

 private:
  std::vector<kit::Entity<Call>> calls_;
  std::unique_ptr<orvix_core::call::Engine> carol_;
  std::optional<orvix_core::call::EventReceiver> carol_events_;
  bool connected_ = false;
  std::vector<std::shared_ptr<orvix_core::runtime::Event>> torn_down_;
};

TEST_F(TwoDesktops, EachSeesTheOthersRowAndTheSameTranscriptWithItsOwnWordsMarked) {
  auto alice = desktop("alice:desk", "Alice");
  auto bob = desktop("bob:desk", "Bob");
  // Being connected does not yet mean that the other's row is there, so both are awaited before
  // the rows are read.
  ASSERT_TRUE(pump_until([&] {
    return app.read(alice).leg == Leg::Connected && app.read(bob).leg == Leg::Connected &&
           app.read(alice).members.size() == 1 && app.read(bob).members.size() == 1;
  }));
  EXPECT_EQ(member_identities(alice), std::vector<std::string>{"bob:desk"});
  EXPECT_EQ(member_identities(bob), std::vector<std::string>{"alice:desk"});

  carol_joins();
  ASSERT_TRUE(pump_until(
      [&] { return app.read(alice).members.size() == 2 && app.read(bob).members.size() == 2; }));
  // The others see Carol as soon as the media server lets her in, which under load is well
  // before her engine has finished connecting and holds the room her writes go through.
  ASSERT_TRUE(pump_until([&] { return carol_connected(); }));
  ASSERT_TRUE(carol_sets(orvix_core::call::kCanTranscribeAttribute, kModel));
  // The value is the model id with a suffix, "parakeet-tdt-0.6b-v3@1"; the checks below expect the
  // Call to resolve it to the model with the bare id.
  ASSERT_TRUE(carol_sets(orvix_core::call::kTranscribingAttribute, std::string(kModel) + "@1"));
  for (const auto& call : {alice, bob}) {
    ASSERT_TRUE(pump_until([&] {
      const Call& c = app.read(call);
      // Each desktop has two members by now, but only Carol has been made to announce a model,
      // hence one row.
      return c.transcriber && collect_member_rows(c.members, app).size() == 1;
    }));
    const Call& c = app.read(call);
    EXPECT_EQ(c.transcriber->identity, "carol:desk");
    EXPECT_FALSE(c.transcriber->is_local);
    ASSERT_NE(c.transcriber->model, nullptr);
    EXPECT_EQ(c.transcriber->model->id, kModel);
    const auto rows = collect_member_rows(c.members, app);
    EXPECT_EQ(rows[0].identity, "carol:desk");
    EXPECT_EQ(rows[0].model->id, kModel);
  }

  const auto now_ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
  // The speakers are the two desktops, not Carol, who only sends the lines: the `own` mark has to
  // follow from the speaker, not from the sender.
  ASSERT_TRUE(carol_says(
      {{.id = 1, .speaker = "alice:desk", .at_ms = now_ms, .text = "hello Bob", .done = true},
       {.id = 2,
        .speaker = "bob:desk",
        .at_ms = now_ms + 1000,
        .text = "hi Alice",
        .done = true}}));
  // The lines reach each desktop separately, so both must hold two before either is compared.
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
