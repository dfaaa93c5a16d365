// A two-person call on the development server ends, and its record goes the program's way: the
// Shell's finished-leg subscription writes it into the history, the home window opens on it and
// its side panel lists it next to the saved rooms.
#include <gtest/gtest.h>

#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/engine_adapter.h"
#include "apps/desktop/src/state/call/finished_call_handler.h"
#include "apps/desktop/tests/support/devserver_calls.h"
#include "apps/desktop/tests/support/devserver_suite.h"
#include "apps/desktop/tests/support/engine_teardowns.h"
#include "apps/desktop/tests/windows/home/home_fixture.h"
#include "apps/desktop/tests/windows/home/store_fixture.h"
#include "platform/livekit/room_client.h"
#include "platform/livekit/testing/devserver_process.h"

namespace orvix_desktop::home {
namespace {

using namespace std::chrono_literals;

using HomeDevserverTest = desktop_test::DevserverSuite<testing::HomeFixture>;

TEST_F(HomeDevserverTest, AFinishedCallShowsInTheHomeWindow) {
  update_shell([](shell::Shell& s) { s.store.rooms = {testing::saved_room("team", "Team")}; });
  orvix_core::http::Json answer = orvix_core::http::Json::object();
  // A quick call's room: the service names it so.
  answer["room_name"] = "Quick call";
  answer["identity"] = "alice:desk";
  answer["url"] = devserver_->media_url();
  answer["token"] = livekit::test::media_token("home-call", "alice:desk");
  call_host->join_answers.push_back(answer);
  auto engine = call::start_engine_for_call({.connector = std::make_shared<livekit::RoomClient>(),
                                             .teardowns = desktop_test::engine_teardowns()});
  ASSERT_TRUE(engine) << engine.error();
  auto call = call::create_call(app, {.room = "home-call", .name = "Call", .unsaved = true},
                                {.session = {.server = "http://127.0.0.1:1", .name = "Alice"},
                                 .host = call_host,
                                 .engine = std::move(*engine)});
  app.update(shell::global_shell(app), [&](shell::Shell& s, kit::Context<shell::Shell>& cx) {
    s.current_call = shell::CallSlot{call, subscribe_to_finished_legs(call, cx)};
  });
  ASSERT_TRUE(pump_until([&] { return app.read(call).leg == call::Leg::Connected; }));

  desktop_test::PeerEngine bob(devserver_->media_url(), "home-call", "bob:desk");
  ASSERT_TRUE(bob.started());
  ASSERT_TRUE(pump_until([&] { return app.read(call).members.size() == 1; }));

  // Alice leaves: the record reaches the Shell, and the home window opens on the call.
  app.update(call,
             [](call::Call& c, kit::Context<call::Call>& cx) { call::end_call_leg(c, false, cx); });
  ASSERT_TRUE(pump_until([&] { return shell().main_window.has_value(); }));
  EXPECT_FALSE(shell().current_call);
  ASSERT_EQ(shell().store.history.size(), 1u);
  const auto& past = shell().store.history.front();
  EXPECT_EQ(past.room_id, "home-call");
  EXPECT_NE(past.started, 0u);
  EXPECT_EQ(past.people.size(), 1u);

  window = kit::WindowHandle<Home>(shell().main_window->id());
  EXPECT_EQ(home().selection.kind, PageKind::PastCall);
  EXPECT_EQ(home().side_tab, SideTab::History);
  const auto listed = texts(kit::ElementId("call", 0));
  // The room was not saved: the row is titled as the quick call with Bob.
  EXPECT_TRUE(std::ranges::any_of(listed, [](const std::string& t) {
    return t.starts_with("Quick call with ");
  })) << ::testing::PrintToString(listed);
  press("side-rooms");
  const auto rooms = texts(kit::ElementId("room", 0));
  EXPECT_NE(std::ranges::find(rooms, "Team"), rooms.end());

  bob.engine().leave_call();
}

}  // namespace
}  // namespace orvix_desktop::home
