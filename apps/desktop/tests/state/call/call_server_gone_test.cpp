// A call whose development server is killed (SIGKILL) mid-call: the call says "Reconnecting…"
// while it joins again, and once the rejoin window has passed it ends as a Leave would end it:
// the other person's tile goes, the history keeps the call as it was when the connection went,
// and the home window is told why. The Call runs on the real engine; its clock is the test's.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_join.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/src/state/call/call_record.h"
#include "apps/desktop/src/state/call/engine_adapter.h"
#include "apps/desktop/src/state/call/testing/fake_call_host.h"
#include "apps/desktop/tests/support/devserver_calls.h"
#include "apps/desktop/tests/support/engine_teardowns.h"
#include "apps/desktop/tests/support/pump.h"
#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/livekit/room_client.h"
#include "platform/livekit/testing/devserver_process.h"

namespace orvix_desktop::call::testing {
namespace {

using namespace std::chrono_literals;
namespace http = orvix_core::http;

TEST(CallServerGone, ReconnectingThenTheCallEndsAndKeepsItsHistory) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("orvix-server-gone-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  livekit::test::DevserverProcess server({.log_file = folder / "devserver.log"});
  ASSERT_TRUE(server.running());
  kit::testing::FakeExecutor executor;
  kit::App app{{.executor = executor}};
  const auto pump_until = [&](const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return desktop_test::pump_until([&] { executor.run_until_idle(); }, done, limit);
  };

  const std::string room = "gone-call";
  auto host = std::make_shared<FakeCallHost>(executor);
  http::Json answer = http::Json::object();
  answer["room_name"] = room;
  answer["identity"] = "alice:desk";
  answer["url"] = server.media_url();
  answer["token"] = livekit::test::media_token(room, "alice:desk");
  host->join_answers.push_back(answer);
  auto torn_down = std::make_shared<orvix_core::runtime::Event>();
  auto engine = start_engine_for_call({.connector = std::make_shared<livekit::RoomClient>(),
                                       .torn_down = torn_down,
                                       .teardowns = desktop_test::engine_teardowns()});
  ASSERT_TRUE(engine) << engine.error();
  std::optional<kit::Entity<Call>> call =
      create_call(app, {.room = room, .name = "Gone", .unsaved = true},
                  {.session = {.server = "http://127.0.0.1:1", .name = "Alice"},
                   .host = host,
                   .engine = std::move(*engine)});
  std::vector<CallRecord> records;
  auto watch = app.subscribe<CallRecord>(
      call->id(), [&](const CallRecord& r, kit::App&) { records.push_back(r); });
  std::optional<desktop_test::PeerEngine> ann;
  ann.emplace(server.media_url(), room, "ann:desk");
  ASSERT_TRUE(pump_until(
      [&] { return app.read(*call).leg == Leg::Connected && app.read(*call).members.size() == 1; },
      20s));
  executor.advance(20s);  // the call has run for a while

  server.kill_now();
  ASSERT_TRUE(pump_until(
      [&] { return app.read(*call).leg == Leg::Joining && app.read(*call).rejoin.has_value(); },
      20s))
      << "the lost connection is noticed";
  const auto lost = executor.now();
  const auto hint = [&] {
    const auto h = mute_hint_text(app.read(*call), false, executor.now());
    return h ? h->text : std::string();
  };
  EXPECT_EQ(hint(), "Reconnecting\u2026");

  // The service is gone with it: every join request fails to connect, as the service client
  // reports it, until the window has passed.
  while (app.read(*call).leg == Leg::Joining && executor.now() - lost < kRejoinWindow + 5s) {
    if (host->join_answers.empty()) {
      host->join_answers.push_back(std::unexpected(http::ServiceError(http::TransportError{
          .kind = http::TransportKind::Connect, .text = "could not connect"})));
    }
    if (app.read(*call).leg == Leg::Joining && hint() != "Reconnecting\u2026") {
      ADD_FAILURE() << "the hint while rejoining: " << hint();
      break;
    }
    executor.advance(500ms);
    executor.run_until_idle();
  }
  EXPECT_EQ(app.read(*call).leg, Leg::Ended) << "not 'Reconnecting…' for ever";
  EXPECT_LE(executor.now() - lost, kRejoinWindow + 1s);
  EXPECT_EQ(host->ended_sentences, std::vector<std::string>{std::string(kConnectionGoneText)});
  EXPECT_TRUE(app.read(*call).members.empty()) << "Ann's tile goes";
  // The record waits for the engine's leave, polled on the test's clock.
  ASSERT_TRUE(desktop_test::pump_until([&] { executor.advance(50ms); },
                                       [&] { return !records.empty(); }, 10s));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_GE(records[0].duration, 20s) << "the call's time ends when the connection went";
  EXPECT_LT(records[0].duration, 25s);
  ASSERT_FALSE(records[0].events.empty());
  EXPECT_EQ(records[0].events.back().what, orvix_core::store::CallEventKind::Left);

  ann.reset();
  watch = {};
  call.reset();
  executor.run_until_idle();
  EXPECT_TRUE(pump_until([&] { return torn_down->is_set(); }, 10s));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace orvix_desktop::call::testing
