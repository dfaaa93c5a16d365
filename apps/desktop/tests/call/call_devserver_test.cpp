// A Call on the real engine joins a room of the development server's media server, sees a second
// participant arrive, and shows that participant's camera in a video view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "apps/desktop/src/call/call.h"
#include "apps/desktop/src/call/engine_adapter.h"
#include "apps/desktop/src/call/testing/fake_call_host.h"
#include "core/call/engine.h"
#include "core/camera/camera_start.h"
#include "platform/kit/app.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/livekit/room_client.h"
#include "platform/livekit/testing/devserver_suite.h"

namespace orvix_desktop::call::testing {
namespace {

using namespace std::chrono_literals;

class CallDevserverTest : public livekit::test::DevserverSuite {
 protected:
  // Runs the main thread's work until `done` holds or `limit` of real time has passed.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      executor.run_until_idle();
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  static orvix_core::http::Json join_answer_for(const std::string& room,
                                                const std::string& identity) {
    orvix_core::http::Json answer = orvix_core::http::Json::object();
    answer["room_name"] = room;
    answer["identity"] = identity;
    answer["url"] = server_->media_url();
    answer["token"] = livekit::test::media_token(room, identity);
    return answer;
  }

  kit::testing::FakeExecutor executor;
  kit::App app{{.executor = executor}};
};

TEST_F(CallDevserverTest, SeesASecondParticipantAndItsCamera) {
  auto host = std::make_shared<FakeCallHost>(executor);
  host->join_answers.push_back(join_answer_for("desk-call", "alice:desk"));
  // Both engines' teardowns are waited for: a teardown still running when the process exits
  // crashes it.
  auto alice_torn_down = std::make_shared<orvix_core::runtime::Event>();
  auto engine = start_engine_for_call(
      {.connector = std::make_shared<livekit::RoomClient>(), .torn_down = alice_torn_down});
  ASSERT_TRUE(engine) << engine.error();
  std::optional<kit::Entity<Call>> call =
      create_call(app, {.room = "desk-call", .name = "Call", .unsaved = true},
                  {.session = {.server = "http://127.0.0.1:1", .name = "Alice"},
                   .host = host,
                   .engine = std::move(*engine)});
  ASSERT_TRUE(pump_until([&] { return app.read(*call).leg == Leg::Connected; }));
  EXPECT_EQ(app.read(*call).room_name, "desk-call");
  EXPECT_EQ(app.read(*call).identity, "alice");

  // Bob joins on an engine of his own and turns a synthetic camera on.
  auto torn_down = std::make_shared<orvix_core::runtime::Event>();
  auto bob = orvix_core::call::Engine::start(
      {.connector = std::make_shared<livekit::RoomClient>(), .torn_down = torn_down});
  ASSERT_TRUE(bob);
  auto bob_events = (*bob)->take_events();
  (*bob)->init_state();
  (*bob)->join_room({.identity = "bob:desk",
                     .url = server_->media_url(),
                     .token = livekit::test::media_token("desk-call", "bob:desk")});
  ASSERT_TRUE(pump_until([&] { return app.read(*call).members.size() == 1; }));
  const auto bob_member = app.read(*call).members[0];
  EXPECT_EQ(app.read(bob_member).identity, "bob:desk");
  EXPECT_EQ(app.read(*call).events.at(0).what, orvix_core::store::CallEventKind::Joined);

  // Bob is seen while his own connection may still be coming up: his camera waits for it.
  const auto context = (*bob)->context();
  ASSERT_TRUE(pump_until([&] {
    auto lock = context->state->lock();
    return context->state->state().room != nullptr;
  }));
  setenv("ORVIX_FAKE_CAMERA", "", 1);
  const auto number = [&] {
    auto lock = context->state->lock();
    auto& state = context->state->state();
    state.camera_start = ++state.camera_requests;
    return *state.camera_start;
  }();
  (void)context->tasks.spawn(orvix_core::camera::start_camera(context, number));

  int repaints = 0;
  auto watch = app.observe(bob_member.id(), [&](kit::App&) { ++repaints; });
  ASSERT_TRUE(pump_until([&] {
    const Member& m = app.read(bob_member);
    return m.camera && m.camera->sink->frames() >= 5;
  }));
  unsetenv("ORVIX_FAKE_CAMERA");
  const Member& m = app.read(bob_member);
  EXPECT_EQ(m.camera->sink->label(), "bob:desk/camera");
  const auto newest = m.camera->sink->newest();
  ASSERT_TRUE(newest.image);
  EXPECT_EQ(newest.image->width * 720, newest.image->height * 1280);
  EXPECT_GE(repaints, 1);

  // Bob leaves: his Member goes, with the video view.
  (*bob)->leave_call();
  ASSERT_TRUE(pump_until([&] { return app.read(*call).members.empty(); }));
  bob->reset();
  call.reset();
  executor.run_until_idle();
  EXPECT_TRUE(pump_until([&] { return torn_down->is_set() && alice_torn_down->is_set(); }, 10s));
}

}  // namespace
}  // namespace orvix_desktop::call::testing
