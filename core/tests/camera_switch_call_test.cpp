// A camera switched in a call on the development server: alice's camera moves from a red camera
// to a blue one that takes its time to give a first picture, and bob goes on receiving on the
// same track, red until the blue camera is ready and blue from then on, without a gap.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/call/engine.h"
#include "core/camera/testing/colour_camera.h"
#include "core/testing/call_test_support.h"
#include "core/tests/room_member.h"
#include "core/video/pump_video_frames.h"
#include "platform/livekit/testing/devserver_suite.h"

namespace orvix_core {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using camera::testing::ColourCamera;

constexpr const char* kRedCamera = "/dev/video0";
constexpr const char* kBlueCamera = "/dev/video2";
// Longer than any pause between two frames a call on a busy machine shows.
constexpr auto kBlueWarmUp = 1500ms;

enum class Seen { Red, Blue, Other };

// The colour of a decoded frame, read at its middle.
Seen colour_of(const livekit::VideoFrame& frame) {
  const std::size_t luma = static_cast<std::size_t>(frame.width) * frame.height;
  const int chroma_width = (frame.width + 1) / 2;
  const int chroma_height = (frame.height + 1) / 2;
  const std::size_t middle =
      static_cast<std::size_t>(chroma_height / 2) * chroma_width + chroma_width / 2;
  const int u = frame.i420[luma + middle];
  const int v = frame.i420[luma + static_cast<std::size_t>(chroma_width) * chroma_height + middle];
  const auto near = [](int a, int b) { return std::abs(a - b) <= 24; };
  if (near(u, camera::testing::kRed.u) && near(v, camera::testing::kRed.v)) return Seen::Red;
  if (near(u, camera::testing::kBlue.u) && near(v, camera::testing::kBlue.v)) return Seen::Blue;
  return Seen::Other;
}

// Every frame bob's tile receives: when, and of which colour.
struct Received {
  std::mutex mutex;
  std::vector<std::pair<Clock::time_point, Seen>> frames;

  std::size_t count(Seen colour) {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(
        std::ranges::count_if(frames, [&](const auto& f) { return f.second == colour; }));
  }
};

class CameraSwitch : public livekit::test::DevserverSuite {
 protected:
  // A member whose camera is red, or blue and slow to start when the blue one is chosen.
  std::unique_ptr<call::test::RoomMember> join(const std::string& room,
                                               const std::string& identity) {
    return call::test::join_room_as(
        *server_, room, identity,
        {.open_camera = [](const std::optional<std::string>& chosen)
             -> std::expected<std::unique_ptr<camera::CameraDevice>, std::string> {
           if (chosen == kBlueCamera) {
             return std::make_unique<ColourCamera>(camera::testing::kBlue, kBlueWarmUp);
           }
           return std::make_unique<ColourCamera>(camera::testing::kRed);
         },
         .camera = kRedCamera});
  }

  static std::string camera_track_sid(call::test::RoomMember& member) {
    auto lock = member.engine->state_handle()->lock();
    const auto& camera = member.engine->state_handle()->state().camera;
    return camera ? camera->track_sid() : std::string();
  }
};

TEST_F(CameraSwitch, TheOtherKeepsTheTrackAndSeesTheNewCameraWithoutAGap) {
  auto alice = join("camera-switch", "alice");
  auto bob = join("camera-switch", "bob");
  ASSERT_TRUE(alice->engine && bob->engine);

  alice->engine->camera_on(nullptr);
  ASSERT_TRUE(
      alice->events->wait_for<call::event::CameraChanged>([](auto& e) { return e.on; }, 20s));
  auto started = bob->events->wait_for<call::event::VideoStarted>(
      [](auto& e) { return e.identity == "alice"; }, 20s);
  ASSERT_TRUE(started);
  const std::string sid = camera_track_sid(*alice);
  ASSERT_FALSE(sid.empty());
  EXPECT_EQ(started->track->sid(), sid);

  auto received = std::make_shared<Received>();
  auto sink = std::make_shared<const video::VideoSink>([received](const livekit::VideoFrame& f) {
    const Seen colour = colour_of(f);
    std::lock_guard lock(received->mutex);
    received->frames.emplace_back(Clock::now(), colour);
  });
  auto stream = started->track->open_video(bob->engine->executor(), 1);
  auto pump = bob->engine->context()->tasks.spawn(video::pump_video_frames(stream, sink));
  ASSERT_TRUE(testing::eventually([&] { return received->count(Seen::Red) >= 15; }, 20s))
      << "bob does not see the red camera";

  const auto switched = Clock::now();
  alice->engine->switch_camera(kBlueCamera);
  ASSERT_TRUE(testing::eventually([&] { return received->count(Seen::Blue) >= 30; }, 20s))
      << "bob does not see the blue camera";

  // The same track all along: nothing was unpublished or published again.
  EXPECT_EQ(camera_track_sid(*alice), sid);
  EXPECT_EQ(bob->events->count<call::event::VideoStopped>(), 0u);
  EXPECT_EQ(bob->events->count<call::event::VideoStarted>(), 1u);
  EXPECT_EQ(alice->events->count<call::event::CameraChanged>(), 1u);

  std::lock_guard lock(received->mutex);
  const auto& frames = received->frames;
  const auto first_blue =
      std::ranges::find_if(frames, [](auto& f) { return f.second == Seen::Blue; });
  ASSERT_NE(first_blue, frames.end());
  // Red went on while the blue camera warmed up, and stopped once blue came: no red after it.
  const auto last_red = std::ranges::find_if(frames.rbegin(), frames.rend(),
                                             [](auto& f) { return f.second == Seen::Red; });
  ASSERT_NE(last_red, frames.rend());
  EXPECT_GT(last_red->first - switched, kBlueWarmUp / 2) << "the red camera stopped early";
  EXPECT_LT(last_red.base() - frames.begin(), first_blue - frames.begin() + 3)
      << "red frames came after the blue camera took over";
  // The longest pause in bob's picture from the switch until well into the blue camera.
  Clock::duration longest{};
  for (auto f = frames.begin() + 1; f != frames.end(); ++f) {
    if (f->first < switched) continue;
    longest = std::max(longest, f->first - (f - 1)->first);
  }
  std::printf("longest pause in bob's picture across the switch: %lld ms\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()));
  EXPECT_LT(longest, kBlueWarmUp * 2 / 3) << "bob's picture paused across the switch";
}

}  // namespace
}  // namespace orvix_core
