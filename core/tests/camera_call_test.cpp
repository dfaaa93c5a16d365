// A synthetic camera turned on in one engine is seen, decoded, by a second engine in the same
// room of the development server: the colour bands of the picture arrive in their order.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <mutex>

#include "core/call/engine.h"
#include "core/camera/camera_start.h"
#include "core/tests/call_test_support.h"
#include "core/video/pump_video_frames.h"
#include "platform/livekit/room_client.h"
#include "platform/livekit/testing/devserver_process.h"

namespace orvix_core::camera {
namespace {

using namespace std::chrono_literals;

class CameraCall : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new livekit::test::DevserverProcess(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!server_->running()) GTEST_SKIP() << "the devserver did not start";
  }

  // One engine in the room. Its teardown runs on a thread of its own: the member waits for it,
  // so that nothing of the engine is left running when the test ends.
  struct Member {
    std::shared_ptr<runtime::Event> torn_down = std::make_shared<runtime::Event>();
    std::unique_ptr<call::Engine> engine;
    std::optional<call::test::EventWatcher> events;
    ~Member() {
      if (!engine) return;
      engine.reset();
      EXPECT_TRUE(
          call::test::eventually([&] { return torn_down->is_set(); }, std::chrono::seconds(10)));
    }
  };

  std::unique_ptr<Member> join(const std::string& room, const std::string& identity) {
    auto member = std::make_unique<Member>();
    Member& m = *member;
    auto engine = call::Engine::start(
        {.connector = std::make_shared<livekit::RoomClient>(), .torn_down = m.torn_down});
    EXPECT_TRUE(engine);
    if (!engine) return member;
    m.engine = std::move(*engine);
    m.events.emplace(*m.engine->take_events());
    m.engine->init_state();
    m.engine->join_room({.identity = identity,
                         .url = server_->media_url(),
                         .token = livekit::test::media_token(room, identity)});
    EXPECT_TRUE(m.events->wait_for<call::event::Connected>(std::chrono::milliseconds(15s)))
        << identity;
    return member;
  }

  static livekit::test::DevserverProcess* server_;
};

livekit::test::DevserverProcess* CameraCall::server_ = nullptr;

// The synthetic picture's U values run 104, 128, 152, 176 down the bands and start over.
int band_of(int u) {
  for (int b = 0; b < 4; ++b) {
    if (std::abs(u - (104 + 24 * b)) <= 10) return b;
  }
  return -1;
}

TEST_F(CameraCall, ASyntheticCameraReachesTheOtherEngineWithItsColourBands) {
  setenv("ORVIX_FAKE_CAMERA", "", 1);
  auto alice_member = join("camera-call", "alice");
  auto bob_member = join("camera-call", "bob");
  Member& alice = *alice_member;
  Member& bob = *bob_member;
  ASSERT_TRUE(alice.engine && bob.engine);

  const auto context = alice.engine->context();
  const auto number = [&] {
    auto lock = context->state->lock();
    auto& state = context->state->state();
    state.camera_start = ++state.camera_requests;
    return *state.camera_start;
  }();
  (void)context->tasks.spawn(start_camera(context, number));
  EXPECT_TRUE(
      alice.events->wait_for<call::event::CameraChanged>([](auto& e) { return e.on; }, 20s));
  unsetenv("ORVIX_FAKE_CAMERA");

  auto started = bob.events->wait_for<call::event::VideoStarted>(
      [](auto& e) { return e.identity == "alice"; }, 20s);
  ASSERT_TRUE(started);
  EXPECT_FALSE(started->screen);

  // Shared with the sink, which the engine may still call while it is torn down.
  struct Seen {
    std::mutex mutex;
    std::optional<livekit::VideoFrame> last;
    int frames = 0;
  };
  auto seen = std::make_shared<Seen>();
  auto sink = std::make_shared<const video::VideoSink>([seen](const livekit::VideoFrame& f) {
    std::lock_guard lock(seen->mutex);
    ++seen->frames;
    seen->last = f;
  });
  auto stream = started->track->open_video(bob.engine->executor(), 1);
  auto pump = bob.engine->context()->tasks.spawn(video::pump_video_frames(stream, sink));
  ASSERT_TRUE(call::test::eventually(
      [&] {
        std::lock_guard lock(seen->mutex);
        return seen->frames >= 10;
      },
      20s));

  std::lock_guard lock(seen->mutex);
  const auto& last = seen->last;
  ASSERT_TRUE(last);
  const int width = last->width;
  const int height = last->height;
  EXPECT_EQ(width * 720, height * 1280);  // the camera's shape, whatever size the encoder chose
  const int chroma_width = (width + 1) / 2;
  const int chroma_height = (height + 1) / 2;
  const std::uint8_t* u = last->i420.data() + static_cast<std::size_t>(width) * height;
  const std::uint8_t* v = u + static_cast<std::size_t>(chroma_width) * chroma_height;
  std::array<int, 8> bands{};
  for (int band = 0; band < 8; ++band) {
    const int row = (2 * band + 1) * chroma_height / 16;  // the middle of the band
    const int at = row * chroma_width + chroma_width / 2;
    bands[band] = band_of(u[at]);
    ASSERT_NE(bands[band], -1) << "band " << band << " u=" << int(u[at]);
    EXPECT_NEAR(u[at] + v[at], 280, 12) << "band " << band;
  }
  for (int band = 1; band < 8; ++band) {
    EXPECT_EQ(bands[band], (bands[band - 1] + 1) % 4) << "band " << band;
  }
}

}  // namespace
}  // namespace orvix_core::camera
