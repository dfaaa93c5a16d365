// A screen shared by another engine on the development server, captured from the test
// session's X server, reaches this program's Call and is painted in its screen window and then
// in its fullscreen share, which goes away when the window leaves fullscreen. The painted
// windows are kept as test artefacts.
#include <gtest/gtest.h>

#include <QDir>
#include <chrono>
#include <cstdlib>

#include "apps/desktop/src/app/built_views.h"
#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/ui/embedded_assets.h"
#include "apps/desktop/src/ui/video/video_paint.h"
#include "apps/desktop/src/windows/window_manager/call_window_manager.h"
#include "apps/desktop/tests/support/devserver_calls.h"
#include "apps/desktop/tests/support/green_x_window.h"
#include "apps/desktop/tests/support/pump.h"
#include "core/call/engine.h"
#include "core/call/engine_screen.h"
#include "core/screen/screen_share.h"
#include "core/testing/call_test_support.h"
#include "platform/kit/app/window.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/testing/offscreen_app.h"
#include "platform/livekit/testing/devserver_suite.h"

namespace orvix_desktop::screens_test {
namespace {

using namespace std::chrono_literals;

// Both engines join by this name; with different names they would never see each other's tracks.
constexpr const char* kRoom = "screens-call";

// Joins two clocks: the server, the engines and the capture run in real time, while the app's own
// tasks run only when the fake executor is drained. Waiting for anything from the network
// therefore goes through pump_until().
class ScreensOnDevserver : public livekit::test::DevserverSuite {
 protected:
  void SetUp() override {
    DevserverSuite::SetUp();
    // A skip raised in the base SetUp() only returns from that function, so it has to be checked
    // here before going on.
    if (IsSkipped()) return;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X server to share";
    kit::testing::ensure_offscreen_app();
  }

  // Drains the executor on every round, since results from the engine reach the app's state
  // through tasks that nothing else would run. Returns false when `limit` passes first.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return desktop_test::pump_until([&] { executor.run_until_idle(); }, done, limit);
  }

  // Paints `window` and checks that its video shows the frame it was rendered with, at points
  // spread over the picture. The frame is read before and after painting; a frame that arrived
  // in between makes the check run again.
  void expect_painted_frame(kit::AnyWindowHandle handle, const video::VideoSink& sink,
                            const char* artefact) {
    kit::Window& w = *app.window(handle.id());
    for (int attempt = 0; attempt < 20; ++attempt) {
      const video::NewestFrame before = sink.newest();
      w.refresh();
      const QImage image = w.render_to_image();
      // The same image before and after means that no frame came in during the paint, so the
      // picture must show `before`. Otherwise the comparison could be against a frame that was
      // never drawn, and the paint is repeated.
      if (sink.newest().image != before.image) continue;
      // A failed assertion here leaves this helper but not the test that called it.
      ASSERT_TRUE(before.image);
      const QString dir = QString(ORVIX_BINARY_DIR) + "/test-artefacts";
      QDir().mkpath(dir);
      image.save(dir + "/" + artefact);
      const video::VideoImage& frame = *before.image;
      // Contain keeps the frame's proportions and may leave bars, so the sample points are mapped
      // through the fitted rectangle instead of the whole window.
      const kit::Rect shown = video::fitted_rect(
          {static_cast<float>(frame.width), static_cast<float>(frame.height)},
          kit::rect(0, 0, static_cast<float>(image.width()), static_cast<float>(image.height())),
          video::ImageFit::Contain);
      // The centres of a 4 by 4 grid, which keeps the samples away from the picture's edges, where
      // the bars would begin.
      for (const float fx : {0.125f, 0.375f, 0.625f, 0.875f}) {
        for (const float fy : {0.125f, 0.375f, 0.625f, 0.875f}) {
          SCOPED_TRACE(testing::Message() << artefact << " at " << fx << ", " << fy);
          // The factor is below 1, so the truncated index stays inside the frame: 0.125 of a
          // 1280-wide frame is column 160.
          const auto sx = static_cast<std::size_t>(fx * frame.width);
          const auto sy = static_cast<std::size_t>(fy * frame.height);
          // Four bytes a pixel in the order blue, green, red, alpha, with rows packed without
          // padding. That is why red is compared with index 2 and blue with index 0.
          const std::uint8_t* bgra = frame.pixels.data() + (sy * frame.width + sx) * 4;
          const QColor painted =
              image.pixelColor(static_cast<int>(shown.origin.x + fx * shown.size.width),
                               static_cast<int>(shown.origin.y + fy * shown.size.height));
          EXPECT_NEAR(painted.red(), bgra[2], 24);
          EXPECT_NEAR(painted.green(), bgra[1], 24);
          EXPECT_NEAR(painted.blue(), bgra[0], 24);
        }
      }
      return;
    }
    // Reached only when all 20 attempts saw the newest image change during the paint.
    ADD_FAILURE() << "every paint raced a new frame";
  }

  // Declared before `app`, which is built on the executor and the window system: members are
  // destroyed in reverse order, so both outlive it.
  kit::testing::FakeExecutor executor;
  kit::testing::FakeWindowSystem system;
  kit::App app{
      {.executor = executor, .window_system = &system, .assets = ui::EmbeddedAssets{}.source()}};
};

TEST_F(ScreensOnDevserver, AnotherEnginesScreenShowsInTheScreenWindowAndFullscreen) {
  GreenXWindow green;
  // Has to come before the first sync() below, so that the windows are opened with the real views
  // to paint.
  app::register_built_views(app);
  desktop_test::PeerEngine alice(server_->media_url(), kRoom, "alice");
  ASSERT_TRUE(alice.connected(15s));

  auto call = desktop_test::join_devserver_call(app, executor,
                                                {.media_url = server_->media_url(),
                                                 .room = kRoom,
                                                 .identity = "bob",
                                                 .room_name = "Screens call"});
  ASSERT_TRUE(pump_until([&] { return app.read(call).leg == call::Leg::Connected; }, 20s));

  const auto context = alice.engine().context();
  // Takes the next request number under the state's lock. The lock ends with the lambda, so it is
  // not held when the share is started with that number.
  const auto number = [&] {
    auto lock = context->state->lock();
    return ++context->state->state().screen_requests;
  }();
  (void)context->tasks.spawn(orvix_core::screen::start_screen_share(
      orvix_core::call::engine_screen(context), number, {.frame_rate = 15}));
  ASSERT_TRUE(alice.events().wait_for<orvix_core::call::event::ScreenShareChanged>(
      [](auto& e) { return e.on; }, 20s));

  // Null until alice's screen has a sink with at least three frames, so the wait below ends on a
  // running stream and not on the mere announcement of a track. The shared pointer keeps the sink
  // alive through both paint checks.
  const auto shared_sink = [&]() -> std::shared_ptr<video::VideoSink> {
    for (const auto& screen : app.read(call).screens) {
      const call::Screen& s = app.read(screen);
      if (s.identity == "alice" && s.view.sink && s.view.sink->frames() >= 3) return s.view.sink;
    }
    return nullptr;
  };
  ASSERT_TRUE(pump_until([&] { return shared_sink() != nullptr; }, 30s)) << "no shared frames";
  const auto sink = shared_sink();

  // One pass of the window manager, then what it posted; the windows it keeps.
  const auto sync = [&]() -> const window_manager::CallWindows& {
    // The pass posts work to the executor, so the record is read only after that has been drained.
    window_manager::sync_call_windows(app, call);
    executor.run_until_idle();
    return window_manager::recorded_windows(app.read(call));
  };

  // The screen window.
  const auto& floating = sync().screen_windows;
  ASSERT_EQ(floating.size(), 1u);
  // Copied out of the map, because the next sync() may change the record that `floating` refers
  // to.
  const kit::AnyWindowHandle screen_window = floating.begin()->second;
  expect_painted_frame(screen_window, *sink, "screen-window-devserver.png");

  // Fullscreen, asked from the screen window.
  app.update(call, [&](call::Call& c, kit::Context<call::Call>& cx) {
    const call::Screen& s = cx.app().read(c.screens.front());
    // The share is named by identity and track together; the handle tells the call which window
    // the request came from.
    call::open_screen_window(c, {s.identity, s.track}, screen_window, cx);
  });
  const auto& fullscreen = sync().fullscreen_windows;
  ASSERT_EQ(fullscreen.size(), 1u);
  const kit::AnyWindowHandle shown = fullscreen.begin()->second;
  expect_painted_frame(shown, *sink, "fullscreen-devserver.png");

  // The window leaves fullscreen (as a window manager's key would): the share view goes.
  kit::testing::FakeWindowHost* fake = system.hosts().back();
  ASSERT_TRUE(fake->fullscreen);
  fake->set_fullscreen(false);
  executor.run_until_idle();
  // Both sides have to go: the window itself, and the call's entry for it, which would otherwise
  // still ask for the fullscreen share.
  EXPECT_EQ(app.window(shown.id()), nullptr);
  EXPECT_TRUE(app.read(call).screen_windows.empty());

  // Ends the leg while the app still exists and drains what that posts, before the fixture's
  // members are destroyed.
  app.update(call,
             [](call::Call& c, kit::Context<call::Call>& cx) { call::end_call_leg(c, true, cx); });
  executor.run_until_idle();
}

}  // namespace
}  // namespace orvix_desktop::screens_test
