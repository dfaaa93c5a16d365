// Video between two engines in one room of the development server: a synthetic camera turned on
// in one is decoded by the other with its colour bands in order; a shared screen shows the
// other a window of known colour.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/call/engine.h"
#include "core/call/engine_camera.h"
#include "core/call/engine_screen.h"
#include "core/camera/camera_start.h"
#include "core/screen/screen_capture.h"
#include "core/screen/screen_share.h"
#include "core/testing/call_test_support.h"
#include "core/tests/room_member.h"
#include "core/tests/seen_video.h"
#include "core/video/pump_video_frames.h"
#include "platform/linux/testing/x_server.h"
#include "platform/livekit/testing/devserver_suite.h"

// Xlib last: its macros (Bool, None, Success) clash with names above.
#include <X11/Xlib.h>
#undef Bool
#undef None
#undef Success

namespace orvix_core {
namespace {

using namespace std::chrono_literals;

class MediaCall : public livekit::test::DevserverSuite {
 protected:
  using Member = call::test::RoomMember;

  static std::unique_ptr<Member> join(const std::string& room, const std::string& identity) {
    return call::test::join_room_as(*server_, room, identity);
  }
};

// The synthetic picture's U values run 104, 128, 152, 176 down the bands and start over.
int band_of(int u) {
  for (int b = 0; b < 4; ++b) {
    if (std::abs(u - (104 + 24 * b)) <= 10) return b;
  }
  return -1;
}

// The band each eighth of a picture shows, read in the middle of its rows; nullopt when one of
// them is not a band's colour.
std::optional<std::array<int, 8>> bands_of(const livekit::VideoFrame& frame) {
  const int width = frame.width;
  const int height = frame.height;
  const int chroma_width = (width + 1) / 2;
  const int chroma_height = (height + 1) / 2;
  const std::uint8_t* u = frame.i420.data() + static_cast<std::size_t>(width) * height;
  const std::uint8_t* v = u + static_cast<std::size_t>(chroma_width) * chroma_height;
  std::array<int, 8> bands{};
  for (int band = 0; band < 8; ++band) {
    const int row = (2 * band + 1) * chroma_height / 16;
    const int at = row * chroma_width + chroma_width / 2;
    bands[band] = band_of(u[at]);
    if (bands[band] == -1 || std::abs(u[at] + v[at] - 280) > 12) return std::nullopt;
  }
  return bands;
}

TEST_F(MediaCall, ASyntheticCameraReachesTheOtherEngineWithItsColourBands) {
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
  (void)context->tasks.spawn(camera::start_camera(call::engine_camera(context), number));
  EXPECT_TRUE(
      alice.events->wait_for<call::event::CameraChanged>([](auto& e) { return e.on; }, 20s));
  unsetenv("ORVIX_FAKE_CAMERA");

  auto started = bob.events->wait_for<call::event::VideoStarted>(
      [](auto& e) { return e.identity == "alice"; }, 20s);
  ASSERT_TRUE(started);
  EXPECT_FALSE(started->screen);

  auto seen = std::make_shared<call::test::SeenVideo>();
  auto sink = call::test::sink_into(seen);
  auto stream = started->track->open_video(bob.engine->executor(), 1);
  auto pump = bob.engine->context()->tasks.spawn(video::pump_video_frames(stream, sink));
  ASSERT_TRUE(call::test::saw(seen, 10));

  // The bands change colour together once a second; a frame the encoder sends just after the
  // change may still be on its way between the two colours, so the test reads the newest frame
  // until one shows every band whole.
  std::optional<std::array<int, 8>> bands;
  int width = 0, height = 0;
  const bool read = testing::eventually(
      [&] {
        std::lock_guard lock(seen->mutex);
        const auto& last = seen->last;
        if (!last) return false;
        width = last->width;
        height = last->height;
        bands = bands_of(*last);
        return bands.has_value();
      },
      10s);
  ASSERT_TRUE(read) << "no frame showed the camera's colour bands";
  EXPECT_EQ(width * 720, height * 1280);  // the camera's shape, whatever size the encoder chose
  for (int band = 1; band < 8; ++band) {
    EXPECT_EQ((*bands)[band], ((*bands)[band - 1] + 1) % 4) << "band " << band;
  }
}

TEST_F(MediaCall, ASharedScreenShowsTheOtherEngineAWindowOfKnownColour) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  // The picture must be the window below, not one that another test opens meanwhile.
  const orvix_linux::testing::OwnDisplay own("1920x1080x24");
  ASSERT_FALSE(own.display().empty()) << "Xvfb did not start";
  Display* display = XOpenDisplay(nullptr);
  if (!display) GTEST_SKIP() << "the X display cannot be opened";
  auto alice_member = join("screen-call", "alice");
  auto bob_member = join("screen-call", "bob");
  Member& alice = *alice_member;
  Member& bob = *bob_member;
  ASSERT_TRUE(alice.engine && bob.engine);
  // A green window over the middle half of the screen, without a frame.
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen);
  const int height = DisplayHeight(display, screen);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = 0x00FF00;
  const Window window = XCreateWindow(
      display, RootWindow(display, screen), width / 4, height / 4, width / 2, height / 2, 0,
      CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display, window);
  XSync(display, False);
  // Gone with the test, whichever way it ends.
  struct WindowGuard {
    Display* display;
    Window window;
    void close() {
      if (!display) return;
      XDestroyWindow(display, window);
      XCloseDisplay(std::exchange(display, nullptr));
    }
    ~WindowGuard() { close(); }
  } guard{display, window};
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  const auto context = alice.engine->context();
  const auto number = [&] {
    auto lock = context->state->lock();
    return ++context->state->state().screen_requests;
  }();
  (void)context->tasks.spawn(
      screen::start_screen_share(call::engine_screen(context), number, {.frame_rate = 15}));
  EXPECT_TRUE(
      alice.events->wait_for<call::event::ScreenShareChanged>([](auto& e) { return e.on; }, 20s));
  auto started = bob.events->wait_for<call::event::VideoStarted>(
      [](auto& e) { return e.identity == "alice"; }, 20s);
  ASSERT_TRUE(started);
  EXPECT_TRUE(started->screen);

  auto seen = std::make_shared<call::test::SeenVideo>();
  auto stream = started->track->open_video(bob.engine->executor(), 1);
  auto pump = bob.engine->context()->tasks.spawn(video::pump_video_frames(stream, call::test::sink_into(seen)));
  ASSERT_TRUE(call::test::saw(seen, 10));
  std::optional<livekit::VideoFrame> last;
  {
    std::lock_guard lock(seen->mutex);
    last = seen->last;  // taken while the window is still up
  }
  guard.close();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->width * height, last->height * width);  // the screen's shape
  // Inside the green window, away from the middle where the pointer is drawn, the picture is
  // BT.601 green (Y 145, U 54, V 34). Other tests share the display and may cover part of the
  // window: one green point of a grid over it is enough.
  const int w = last->width;
  const int h = last->height;
  const int cw = (w + 1) / 2;
  const int ch = (h + 1) / 2;
  const std::uint8_t* y = last->i420.data();
  const std::uint8_t* u = y + static_cast<std::size_t>(w) * h;
  const std::uint8_t* v = u + static_cast<std::size_t>(cw) * ch;
  int green = 0;
  for (int gy = 5; gy <= 11; ++gy) {
    for (int gx = 5; gx <= 11; ++gx) {
      if (gx == 8 && gy == 8) continue;  // the pointer
      const int cx = cw * gx / 16;
      const int cy = ch * gy / 16;
      green += std::abs(y[(2 * cy) * w + 2 * cx] - 145) < 16 &&
               std::abs(u[cy * cw + cx] - 54) < 16 && std::abs(v[cy * cw + cx] - 34) < 16;
    }
  }
  EXPECT_GT(green, 0);
}

// The engine's teardown ends a screen share's capture thread before the runtime goes: the
// thread holds the track's source, whose size listener posts to the room client's strand on
// that runtime. Here the thread is held on its way into the capture (in its display lookup)
// until the teardown is over or 3 s have passed.
TEST_F(MediaCall, TheTeardownEndsAScreenCaptureThreadBeforeItsRuntime) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  auto alice = join("capture-teardown", "alice");
  ASSERT_TRUE(alice->engine);
  struct Held {
    std::atomic<bool> teardown_began{false};
    std::atomic<bool> looked{false};
    std::atomic<bool> teardown_was_over{false};
  };
  auto held = std::make_shared<Held>();
  screen::ShareRequest request{.frame_rate = 15};
  request.find_main = [held, torn_down = alice->torn_down](brenthal::DesktopCapturer&) {
    while (!held->teardown_began) std::this_thread::sleep_for(5ms);
    const auto limit = std::chrono::steady_clock::now() + 3s;
    while (!torn_down->is_set() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(5ms);
    }
    held->teardown_was_over = torn_down->is_set();
    held->looked = true;
    return std::optional<screen::MainDisplay>();
  };
  const auto context = alice->engine->context();
  const auto number = [&] {
    auto lock = context->state->lock();
    return ++context->state->state().screen_requests;
  }();
  (void)context->tasks.spawn(
      screen::start_screen_share(call::engine_screen(context), number, std::move(request)));
  ASSERT_TRUE(
      alice->events->wait_for<call::event::ScreenShareChanged>([](auto& e) { return e.on; }, 20s));

  alice->engine.reset();
  held->teardown_began = true;
  EXPECT_TRUE(testing::eventually([&] { return alice->torn_down->is_set(); }, 10s));
  ASSERT_TRUE(testing::eventually([&] { return held->looked.load(); }, 10s));
  EXPECT_FALSE(held->teardown_was_over) << "the runtime went while its capture thread ran";
  EXPECT_TRUE(testing::eventually([&] { return context->threads->running() == 0; }));
}

}  // namespace
}  // namespace orvix_core
