// The camera and screen-share commands against each other: request numbers, a stop that
// arrives before its start has finished, a second share while one runs, stops from the
// capture thread, and the quality asked of remote video.
#include <gtest/gtest.h>

#include "core/call/engine.h"
#include "core/call/engine_screen.h"
#include "core/call/screen_share_start.h"
#include "core/screen/screen_share.h"
#include "core/testing/call_test_support.h"
#include "core/tests/call_engine_fixture.h"
#include "platform/livekit/testing/fake_room.h"

namespace orvix_core::call {
namespace {

using orvix_core::testing::eventually;
using namespace std::chrono_literals;

// A screen share that only records that it went.
class FakeShare final : public RunningScreenShare {
 public:
  explicit FakeShare(std::shared_ptr<std::atomic<int>> stopped) : stopped_(std::move(stopped)) {}
  ~FakeShare() override { ++*stopped_; }
  std::string track_sid() const override { return "TR_screen"; }

 private:
  std::shared_ptr<std::atomic<int>> stopped_;
};

// A media pipeline whose starts wait until the test lets them go, then commit while current.
struct ScriptedScreen {
  std::shared_ptr<runtime::Event> go = std::make_shared<runtime::Event>();
  std::shared_ptr<std::atomic<int>> started = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<int>> stopped = std::make_shared<std::atomic<int>>(0);

  ScreenShareStarter starter() {
    return [go = go, started = started, stopped = stopped](
               Context context, std::uint64_t number,
               ScreenShareRequest request) -> runtime::Awaitable<void> {
      ++*started;
      co_await go->wait();
      {
        auto lock = context->state->lock();
        EngineState& state = context->state->state();
        if (state.screen_requests != number) co_return;  // overtaken
        state.screen_share = std::make_unique<FakeShare>(stopped);
      }
      context->events.send(event::ScreenShareChanged{true, request.frame_rate, request.motion});
    };
  }
};

class CallMediaCommands : public test::EngineTest {
 protected:
  void SetUp() override {
    bus_->add_token("tok-a", {.room = "r1", .identity = "alice", .name = "Alice"});
    start({.start_screen_share = screen_.starter()});
    engine_->init_state();
  }
  void TearDown() override {
    screen_.go->set();
    stop();
  }
  void join() {
    engine_->join_room({.identity = "alice", .url = "wss://m.test", .token = "tok-a"});
    ASSERT_TRUE(events_->wait_for<event::Connected>());
  }
  // A stop as the stop command or the capture thread spawns it.
  void stop_share(std::uint64_t number, std::optional<std::uint64_t> generation) {
    const auto context = engine_->context();
    (void)context->tasks.spawn(
        screen::screen_share_off_task(engine_screen(context), number, generation));
  }
  template <class F>
  auto with_state(F f) {
    auto lock = engine_->state_handle()->lock();
    return f(engine_->state_handle()->state());
  }

  ScriptedScreen screen_;
};

TEST_F(CallMediaCommands, CameraRequestsRace) {
  // Without a call the start itself refuses.
  engine_->camera_on(nullptr);
  auto refused = events_->wait_for<event::MediaProblem>();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->message, "camera: not in a call");

  // Off with nothing running still reports off.
  engine_->camera_off();
  auto off = events_->wait_for<event::CameraChanged>();
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->on);

  // Off before the camera started: the start in flight gives up, quietly.
  with_state([](EngineState& s) {
    s.camera_start = ++s.camera_requests;  // a start in flight
  });
  engine_->camera_off();
  EXPECT_TRUE(with_state([](EngineState& s) { return s.camera_stop_pending; }));
  // On again during the same start clears the stop and starts nothing new.
  const auto requests = with_state([](EngineState& s) { return s.camera_requests; });
  auto sink = std::make_shared<const video::VideoSink>([](const livekit::VideoFrame&) {});
  engine_->camera_on(sink);
  with_state([&](EngineState& s) {
    EXPECT_FALSE(s.camera_stop_pending);
    EXPECT_EQ(s.camera_requests, requests) << "the start in flight carries on";
    EXPECT_EQ(s.camera_preview, sink) << "with the newer self view";
  });
}

TEST_F(CallMediaCommands, ScreenShareRequestsRace) {
  join();
  // A stop whose number a newer share has overtaken does nothing; the share starts.
  engine_->share_screen(0, 0, 15, true, nullptr);
  ASSERT_TRUE(eventually([&] { return screen_.started->load() == 1; }));
  const auto share_number = with_state([](EngineState& s) { return s.screen_requests; });
  stop_share(share_number - 1, std::nullopt);
  screen_.go->set();
  auto on = events_->wait_for<event::ScreenShareChanged>();
  ASSERT_TRUE(on);
  EXPECT_TRUE(on->on);
  EXPECT_EQ(on->frame_rate, 15u);
  EXPECT_EQ(on->motion, true);
  EXPECT_EQ(events_->count<event::ScreenShareChanged>(), 1u) << "the overtaken stop said nothing";

  // A second share while one runs: the new start takes over the number; the running one stays
  // until a stop takes it.
  engine_->share_screen(0, 0, 5, false, nullptr);
  ASSERT_TRUE(eventually([&] { return screen_.started->load() == 2; }));
  ASSERT_TRUE(eventually([&] { return events_->count<event::ScreenShareChanged>(5ms) == 2; }));
  EXPECT_EQ(screen_.stopped->load(), 1) << "the first share went when the second replaced it";

  // A stop from the capture thread of an earlier connection, or for an old number, does nothing.
  const auto [number, generation] = with_state([](EngineState& s) {
    return std::pair{s.screen_requests, s.call_generation};
  });
  stop_share(number, generation - 1);
  stop_share(number - 1, generation);
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(with_state([](EngineState& s) { return s.screen_share != nullptr; }));
  // The capture thread's own stop for this connection ends the share and reports it.
  stop_share(number, generation);
  auto stopped = events_->wait_for<event::ScreenShareChanged>(
      [](const event::ScreenShareChanged& e) { return !e.on; });
  ASSERT_TRUE(stopped);
  EXPECT_FALSE(stopped->frame_rate);
  EXPECT_EQ(screen_.stopped->load(), 2);
  EXPECT_GT(with_state([](EngineState& s) { return s.screen_requests; }), number)
      << "a start in flight is overtaken by the capture thread's stop";
}

TEST_F(CallMediaCommands, TheMainDisplayShareRefusesWithoutACall) {
  TearDown();
  start();
  engine_->share_screen(0, 0, 15, false, nullptr);
  auto problem = events_->wait_for<event::MediaProblem>();
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->message, "screen share: not in a call");
  // A stop with nothing running still reports the share off.
  engine_->stop_screen_share();
  auto off = events_->wait_for<event::ScreenShareChanged>();
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->on);
}

TEST_F(CallMediaCommands, VideoQualityIsAskedOnlyOfSimulcastPublications) {
  bus_->add_participant("r1", {.identity = "bob",
                               .tracks = {{.sid = "TR_sim",
                                           .kind = livekit::TrackKind::Video,
                                           .source = livekit::TrackSource::Camera,
                                           .simulcast = true},
                                          {.sid = "TR_one",
                                           .kind = livekit::TrackKind::Video,
                                           .source = livekit::TrackSource::ScreenShare}}});
  join();
  ASSERT_TRUE(eventually([&] { return events_->count<event::VideoStarted>(5ms) == 2; }));
  engine_->set_video_quality("bob", "TR_one", livekit::VideoQuality::Low);
  engine_->set_video_quality("bob", "TR_none", livekit::VideoQuality::Low);
  engine_->set_video_quality("carol", "TR_sim", livekit::VideoQuality::Low);
  engine_->set_video_quality("bob", "TR_sim", livekit::VideoQuality::High);
  EXPECT_EQ(bus_->quality_requests(), (std::vector<std::pair<std::string, livekit::VideoQuality>>{
                                          {"TR_sim", livekit::VideoQuality::High}}));
}

TEST_F(CallMediaCommands, RemoteVideoIsPumpedIntoTheSinkUntilAborted) {
  bus_->add_participant("r1", {.identity = "bob",
                               .tracks = {{.sid = "TR_cam",
                                           .kind = livekit::TrackKind::Video,
                                           .source = livekit::TrackSource::Camera}}});
  join();
  auto started = events_->wait_for<event::VideoStarted>();
  ASSERT_TRUE(started && started->track);
  auto frames = std::make_shared<std::atomic<int>>(0);
  auto sink =
      std::make_shared<const video::VideoSink>([frames](const livekit::VideoFrame&) { ++*frames; });
  auto watch = engine_->watch_remote_video(started->track, sink);
  auto track = bus_->subscribed_track("r1", "alice", "TR_cam");
  ASSERT_TRUE(track);
  EXPECT_TRUE(eventually([&] {
    track->push_video({.width = 2, .height = 2, .i420 = std::vector<uint8_t>(6)});
    return frames->load() > 0;
  }));
  watch.abort();
  EXPECT_TRUE(eventually([&] { return watch.is_finished(); }));
}

}  // namespace
}  // namespace orvix_core::call
