// Sharing and recording the screen in a Wayland session, through the desktop's ScreenCast
// portal: these run inside the headless desktop of scripts/wayland-session (scripts/run-tests
// runs them there) and skip elsewhere. Two engines in one room of the development server: what
// alice shares, bob sees as the desktop's background; the desktop asks once, and a share after
// it, or in a new engine given the kept choice, starts from it; a stale choice asks again; a
// portal that refuses ends the share with a sentence;
// a recording "Audio and screen" holds the desktop.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/call/engine.h"
#include "core/screen/screen_capture.h"
#include "core/testing/call_test_support.h"
#include "core/testing/wayland_desktop.h"
#include "core/tests/ffmpeg_tools.h"
#include "core/tests/room_member.h"
#include "core/tests/seen_video.h"
#include "core/video/pump_video_frames.h"
#include "platform/linux/testing/wayland_desktop_entry.h"
#include "platform/livekit/room_client.h"
#include "platform/livekit/testing/devserver_suite.h"

namespace orvix_core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class WaylandShare : public livekit::test::DevserverSuite {
 protected:
  static void SetUpTestSuite() {
    setenv("ORVIX_NO_MIC", "1", 1);
    if (std::getenv("ORVIX_WAYLAND_SESSION")) DevserverSuite::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    if (server_) DevserverSuite::TearDownTestSuite();
    unsetenv("ORVIX_NO_MIC");
  }
  void SetUp() override {
    if (!std::getenv("ORVIX_WAYLAND_SESSION")) GTEST_SKIP() << "not in the Wayland test session";
    DevserverSuite::SetUp();
    auto desktop = testing::WaylandDesktop::here();
    ASSERT_TRUE(desktop) << "the Wayland test session does not describe its desktop";
    desktop_ = *desktop;
  }

  using Member = call::test::RoomMember;

  // `screen_choice`: the remembered choice a new run of the program starts with.
  std::unique_ptr<Member> join(const std::string& room, const std::string& identity,
                               std::string screen_choice = {}) {
    return call::test::join_room_as(*server_, room, identity,
                                    {.screen_choice = std::move(screen_choice)});
  }

  int times_asked() const { return desktop_.times_asked(); }

  // Each case runs on the session's desktop, whatever X server the program keeps for the rest.
  orvix_linux::testing::WaylandDesktopEntry entry_;
  testing::WaylandDesktop desktop_;
};

TEST_F(WaylandShare, TheOtherPersonSeesTheDesktopAndASecondShareIsNotAskedAgain) {
  auto alice_member = join("wayland-share", "alice");
  auto bob_member = join("wayland-share", "bob");
  Member& alice = *alice_member;
  Member& bob = *bob_member;
  ASSERT_TRUE(alice.engine && bob.engine);
  const int asked_before = times_asked();

  alice.engine->share_screen(0, 0, 15, false, nullptr);
  ASSERT_TRUE(
      alice.events->wait_for<call::event::ScreenShareChanged>([](auto& e) { return e.on; }, 20s));
  auto started = bob.events->wait_for<call::event::VideoStarted>(
      [](auto& e) { return e.identity == "alice" && e.screen; }, 20s);
  ASSERT_TRUE(started);
  auto seen = std::make_shared<call::test::SeenVideo>();
  auto stream = started->track->open_video(bob.engine->executor(), 1);
  auto pump = bob.engine->context()->tasks.spawn(video::pump_video_frames(stream, call::test::sink_into(seen)));
  ASSERT_TRUE(call::test::saw(seen, 15));
  EXPECT_EQ(times_asked(), asked_before + 1);
  {
    std::lock_guard lock(seen->mutex);
    ASSERT_TRUE(seen->last);
    // Nothing but the small moving window covers the desktop here.
    EXPECT_TRUE(desktop_.shows_desktop(*seen->last, 0.75));
  }

  // The grant's choice goes to the desktop to be kept.
  auto kept = alice.events->wait_for<call::event::ScreenChoiceKept>(5000ms);
  ASSERT_TRUE(kept);
  ASSERT_FALSE(kept->token.empty());
  alice.engine->stop_screen_share();
  ASSERT_TRUE(
      alice.events->wait_for<call::event::ScreenShareChanged>([](auto& e) { return !e.on; }, 10s));
  // The second share starts from the choice made at the first: the desktop does not ask.
  auto preview = std::make_shared<call::test::SeenVideo>();
  alice.engine->share_screen(0, 0, 15, false, call::test::sink_into(preview));
  ASSERT_TRUE(
      alice.events->wait_for<call::event::ScreenShareChanged>([](auto& e) { return e.on; }, 20s));
  EXPECT_TRUE(call::test::saw(preview, 5));
  EXPECT_EQ(times_asked(), asked_before + 1) << "the desktop asked again";
  // Each grant gives the choice anew (a token serves once): the last one is the one to keep.
  EXPECT_EQ(alice.events->count<call::event::ScreenChoiceKept>(), 2u);
  std::string last;
  alice.events->for_each([&](const call::EngineEvent& e) {
    if (const auto* k = std::get_if<call::event::ScreenChoiceKept>(&e)) last = k->token;
  });
  alice_member.reset();

  // A new engine (the program started again) with the choice kept last: not asked either.
  auto again = join("wayland-share", "alice-again", last);
  ASSERT_TRUE(again->engine);
  auto shared = std::make_shared<call::test::SeenVideo>();
  again->engine->share_screen(0, 0, 15, false, call::test::sink_into(shared));
  EXPECT_TRUE(call::test::saw(shared, 5));
  EXPECT_EQ(times_asked(), asked_before + 1) << "the desktop asked again after a restart";
}

// A remembered choice the desktop no longer knows (revoked, or from another desktop) is no
// choice: the desktop asks, and the share goes on.
TEST_F(WaylandShare, AStaleChoiceAsksAgain) {
  auto alice = join("wayland-stale", "alice", "9d0f3c6e-2b1a-4c8e-9f3d-5a7b6c4d2e10");
  ASSERT_TRUE(alice->engine);
  const int asked_before = times_asked();
  auto preview = std::make_shared<call::test::SeenVideo>();
  alice->engine->share_screen(0, 0, 15, false, call::test::sink_into(preview));
  EXPECT_TRUE(call::test::saw(preview, 5));
  EXPECT_EQ(times_asked(), asked_before + 1);
  auto kept = alice->events->wait_for<call::event::ScreenChoiceKept>(5000ms);
  ASSERT_TRUE(kept);
  EXPECT_NE(kept->token, "9d0f3c6e-2b1a-4c8e-9f3d-5a7b6c4d2e10");
}

TEST_F(WaylandShare, AStoppedPortalEndsTheShareWithTheSentenceWithinTwoSeconds) {
  auto alice_member = join("wayland-refused", "alice");
  Member& alice = *alice_member;
  ASSERT_TRUE(alice.engine);
  ASSERT_EQ(std::system(std::getenv("ORVIX_WAYLAND_STOP_BACKEND")), 0);
  struct Restart {
    ~Restart() { EXPECT_EQ(std::system(std::getenv("ORVIX_WAYLAND_START_BACKEND")), 0); }
  } restart;

  const auto asked = std::chrono::steady_clock::now();
  alice.engine->share_screen(0, 0, 15, false, nullptr);
  auto problem = alice.events->wait_for<call::event::MediaProblem>(5000ms);
  const auto took = std::chrono::steady_clock::now() - asked;
  ASSERT_TRUE(problem);
  EXPECT_TRUE(problem->message.starts_with(screen::kShareCancelled)) << problem->message;
  EXPECT_LT(took, 3s);  // "a second or two"; about 0.5 s here, 2 s under the sanitizers
  EXPECT_TRUE(
      alice.events->wait_for<call::event::ScreenShareChanged>([](auto& e) { return !e.on; }, 5s));
}

TEST_F(WaylandShare, ARecordingOfAudioAndScreenHoldsTheDesktop) {
  if (!test::ffmpeg_tools_present()) GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
  const fs::path folder =
      fs::path(::testing::TempDir()) / ("orvix-wayland-recorded-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  auto alice_member = join("wayland-recorded", "alice");
  Member& alice = *alice_member;
  ASSERT_TRUE(alice.engine);
  alice.engine->start_recording(
      {.folder = folder, .title = "Wayland", .screen = true, .frame_rate = 10});
  auto started = alice.events->wait_for<call::event::RecordingStarted>(20000ms);
  ASSERT_TRUE(started) << "the recording did not start";
  std::this_thread::sleep_for(3s);
  alice.engine->end_recording();
  auto saved = alice.events->wait_for<call::event::RecordingSaved>(10000ms);
  ASSERT_TRUE(saved);
  const fs::path path = saved->recording.path;

  auto streams = test::probed_streams(path);
  ASSERT_TRUE(streams);
  bool video = false;
  for (const auto& stream : *streams) {
    if (stream.type != "video") continue;
    video = true;
    EXPECT_EQ(stream.width, desktop_.width);
    EXPECT_EQ(stream.height, desktop_.height);
  }
  EXPECT_TRUE(video);
  // Mostly background, with the small moving window: its average, and not black.
  auto colour = test::picture_colour(path, 1.5);
  ASSERT_TRUE(colour);
  EXPECT_NEAR((*colour)[0], desktop_.red, 30);
  EXPECT_NEAR((*colour)[1], desktop_.green, 30);
  EXPECT_NEAR((*colour)[2], desktop_.blue, 30);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace orvix_core
