// Turning the camera on in a call: the outcome events, the overtake checks at each step and the
// rerun, against the fake media server and a scripted camera.
#include "core/camera/camera_start.h"

#include <gtest/gtest.h>

#include "core/call/engine.h"
#include "core/call/engine_camera.h"
#include "core/camera/testing/scripted_camera.h"
#include "core/runtime/testing/fake_clock.h"
#include "core/testing/call_test_support.h"
#include "core/tests/call_engine_fixture.h"
#include "platform/livekit/testing/fake_room.h"

namespace orvix_core::camera {
namespace {

using orvix_core::testing::eventually;
using orvix_core::testing::LogCapture;
using namespace std::chrono_literals;
using call::event::CameraChanged;
using call::event::MediaProblem;
using testing::CameraScript;
using testing::FrameKind;

// The tests run start_camera themselves through camera_on, with the scripted camera as its device,
// and read the outcome from three places: the engine's events, the engine's state, and the tracks
// the fake server lists for alice.
class CameraStart : public call::test::EngineTest {
 public:
  void SetUp() override {
    bus_->add_token("tok-a", {.room = "r1", .identity = "alice", .name = "Alice"});
    start({.clock = &clock_});
    engine_->init_state();
  }

  void join() {
    engine_->join_room(
        {.identity = "alice", .url = "wss://m.test", .token = "tok-a", .poke_key = "pk"});
    ASSERT_TRUE(events_->wait_for<call::event::Connected>());
  }

  // Runs the change with the engine's state locked. The plain auto return type hands the result
  // back by value, so a test never keeps a reference into the state once the lock is gone. The
  // change must not call with_state again or wait for the start, which needs the same state to get
  // on.
  template <class F>
  auto with_state(F change) {
    auto lock = engine_->state_handle()->lock();
    return change(engine_->state_handle()->state());
  }

  // What the camera-on command does: numbers the start and spawns it.
  void camera_on(video::SharedVideoSink preview = nullptr) {
    // One number goes to two places: with camera_requests at 4, the counter and camera_start both
    // become 5, and start_camera is given 5 as well. All fields change under one lock, so the
    // start never sees a new number beside an old preview or a stop flag left from before.
    const auto number = with_state([&](call::EngineState& s) {
      s.camera_preview = preview;
      s.camera_stop_pending = false;
      s.camera_start = ++s.camera_requests;
      return *s.camera_start;
    });
    (void)engine_->context()->tasks.spawn(
        start_camera(call::engine_camera(engine_->context()), number, {.open = script_->opener()}));
  }

  // Video tracks only: the call publishes its microphone beside the camera.
  std::size_t published_tracks() const {
    // A participant who never joined counts as having no tracks, so the check also works for a
    // start outside a call.
    auto alice = bus_->participant("r1", "alice");
    if (!alice) return 0;
    return static_cast<std::size_t>(std::count_if(
        alice->tracks.begin(), alice->tracks.end(),
        [](const livekit::TrackPublication& t) { return t.kind == livekit::TrackKind::Video; }));
  }
  // An empty camera_start means that no start is in flight. The lock is taken anew at each poll
  // and released in between, which lets the start finish.
  bool start_ended() {
    return eventually(
        [&] { return with_state([](call::EngineState& s) { return !s.camera_start; }); });
  }

  runtime::testing::FakeSteadyClock clock_;
  LogCapture log_{"orvix_core::camera"};
  std::shared_ptr<CameraScript> script_ = std::make_shared<CameraScript>();
};

TEST_F(CameraStart, PublishesAndEnablesTheTrackThenReportsOn) {
  join();
  camera_on();
  ASSERT_TRUE(events_->wait_for<CameraChanged>([](auto& e) { return e.on; }));
  EXPECT_TRUE(start_ended());
  // The sid is copied out under the lock. Without a camera it comes back empty, and the assertion
  // below stops the test before the track lookup.
  const std::string sid = with_state(
      [](call::EngineState& s) { return s.camera ? s.camera->track_sid() : std::string(); });
  ASSERT_FALSE(sid.empty());
  auto alice = bus_->participant("r1", "alice");
  ASSERT_TRUE(alice && alice->track(sid));
  EXPECT_EQ(alice->track(sid)->source, livekit::TrackSource::Camera);
  EXPECT_EQ(alice->track(sid)->kind, livekit::TrackKind::Video);

  // The camera-off path: capture stopped, track gone.
  auto camera = with_state([](call::EngineState& s) { return std::move(s.camera); });
  // The camera was moved out of the state just above, so the state no longer owns it; the room is
  // copied, as the call goes on using it.
  auto room = with_state([](call::EngineState& s) { return s.room; });
  auto done = engine_->context()->tasks.spawn(
      unpublish_camera_track(call::engine_camera(engine_->context()), std::move(camera), room));
  // Polled, because the unpublishing runs as a task of the engine and not within this test's own
  // steps.
  EXPECT_TRUE(eventually([&] { return script_->destroyed && published_tracks() == 0; }));
}

TEST_F(CameraStart, FailuresReachTheDesktopAsCameraProblems) {
  struct Case {
    const char* name;
    std::function<void(CameraStart&)> arrange;
    std::string message;
  };
  // The order matters: the first case needs an engine outside any call, and the join made by the
  // second case still holds for the third.
  const Case cases[] = {
      {"not_in_a_call", [](CameraStart&) {}, "camera: not in a call"},
      {"device_busy",
       [](CameraStart& t) {
         t.join();
         t.script_->start_error = "the camera is in use by another app";
       },
       "camera: the camera is in use by another app"},
      {"publish_refused",
       [](CameraStart& t) {
         t.bus_->script_publish_failure({livekit::ErrorKind::Refused, "track limit reached"});
       },
       "camera: publish camera track: track limit reached"},
  };
  for (const auto& c : cases) {
    // A fresh script for each case, so that a destroyed flag or a scripted error from the case
    // before can't decide this one.
    script_ = std::make_shared<CameraScript>();
    c.arrange(*this);
    camera_on();
    // The whole message is compared and the messages all differ, so a problem reported by an
    // earlier case can't satisfy a later one.
    EXPECT_TRUE(events_->wait_for<MediaProblem>([&](auto& e) { return e.message == c.message; }))
        << c.name;
    EXPECT_TRUE(start_ended()) << c.name;
    EXPECT_TRUE(eventually([&] { return script_->destroyed || !script_->started; }))
        << c.name;  // a started capture is stopped again
  }
  // Counted over all the cases together: a start that fails reports neither on nor off.
  EXPECT_EQ(events_->count<CameraChanged>(), 0u);
  EXPECT_EQ(published_tracks(), 0u);
}

TEST_F(CameraStart, ACameraOffDuringTheCaptureStartUndoesItQuietly) {
  join();
  script_->frames = FrameKind::Nothing;  // the capture start waits for a picture
  camera_on();
  // A read shows that the device is open and the start is now waiting for its picture, so the flag
  // below lands in the middle of the start.
  ASSERT_TRUE(eventually([&] { return script_->reads > 0; }));
  // Sets the flag by hand in place of a camera-off command. It has to come after camera_on, which
  // clears it.
  with_state([](call::EngineState& s) { s.camera_stop_pending = true; });
  // Only now can the capture start succeed, and the start then meets the stop flag with a running
  // capture to undo.
  script_->set_frames(FrameKind::Fitting);
  EXPECT_TRUE(start_ended());
  EXPECT_TRUE(log_.wait_for("a camera start for a connection that's gone"));
  EXPECT_TRUE(eventually([&] { return script_->destroyed.load(); }));
  EXPECT_EQ(events_->count<CameraChanged>(), 0u);
  EXPECT_EQ(events_->count<MediaProblem>(), 0u);
  EXPECT_EQ(published_tracks(), 0u);
  EXPECT_FALSE(with_state([](call::EngineState& s) { return s.camera != nullptr; }));
}

TEST_F(CameraStart, ANewSelfViewDuringTheStartRunsItAgainWithThatView) {
  join();
  script_->frames = FrameKind::Nothing;
  // The views count on the camera's thread until the engine has gone, after this body: the
  // counts are shared with them, not kept on this stack.
  auto old_frames = std::make_shared<std::atomic<int>>(0);
  auto new_frames = std::make_shared<std::atomic<int>>(0);
  camera_on(std::make_shared<const video::VideoSink>([old_frames](const auto&) { ++*old_frames; }));
  ASSERT_TRUE(eventually([&] { return script_->reads > 0; }));
  // The camera-on command again, with the start still in flight: only the view changes.
  with_state([&](call::EngineState& s) {
    // The request number stays as it was, so this is still the same start and not one overtaken by
    // a newer request.
    s.camera_preview =
        std::make_shared<const video::VideoSink>([new_frames](const auto&) { ++*new_frames; });
  });
  script_->set_frames(FrameKind::Fitting);
  ASSERT_TRUE(events_->wait_for<CameraChanged>([](auto& e) { return e.on; }));
  EXPECT_EQ(published_tracks(), 1u);
  // The first capture may already have shown a picture to the old view, so the count is compared
  // with this value and not with zero.
  const int old_seen = *old_frames;
  // Three frames in the new view give a first capture that was still running time to show up in
  // the old count.
  EXPECT_TRUE(eventually([&] { return *new_frames > 2; }));
  EXPECT_EQ(*old_frames, old_seen);  // the first capture was stopped before publishing
  EXPECT_EQ(events_->count<CameraChanged>(), 1u);
}

}  // namespace
}  // namespace orvix_core::camera
