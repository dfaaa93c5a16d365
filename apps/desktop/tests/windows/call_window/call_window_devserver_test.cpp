// A real two-person call on the development server: another engine turns on its synthetic
// camera, and this program's call window, joined through the real call engine, shows that
// picture's colour bands in the remote member's tile. The window is a real Qt window: the test
// runs on the offscreen platform, and again as a child run on the X server of the test session,
// where the screenshot is taken from the X server. The screenshot is kept as a test artefact.

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/ui/embedded_assets.h"
#include "apps/desktop/src/ui/video/video_paint.h"
#include "apps/desktop/src/windows/call_window/regular.h"
#include "apps/desktop/tests/support/devserver_calls.h"
#include "apps/desktop/tests/support/offscreen_suite.h"
#include "apps/desktop/tests/support/x_child_run.h"
#include "core/call/engine.h"
#include "core/testing/call_test_support.h"
#include "platform/kit/app/window.h"
#include "platform/kit/async/qt_executor.h"
#include "platform/kit/window_system/qt_window_system.h"
#include "platform/livekit/testing/devserver_suite.h"

namespace orvix_desktop::call_window {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRoom = "window-call";

class CallWindowOnDevserver : public desktop_test::OffscreenSuite<livekit::test::DevserverSuite> {};

TEST_F(CallWindowOnDevserver, TwoPersonCallShowsTheRemoteCameraBands) {
  desktop_test::PeerEngine alice(server_->media_url(), kRoom, "alice");
  ASSERT_TRUE(alice.connected(15s));

  // This program's side: real windows and the main thread's own executor.
  kit::QtExecutor executor;
  kit::QtWindowSystem system;
  kit::App app(
      {.executor = executor, .window_system = &system, .assets = ui::EmbeddedAssets{}.source()});
  auto pump_until = [&](const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return executor.run_until(done, limit);
  };

  // This program's side: a Call on the real engine, joined with a devserver token.
  auto call = desktop_test::join_devserver_call(app, executor,
                                                {.media_url = server_->media_url(),
                                                 .room = kRoom,
                                                 .identity = "bob",
                                                 .room_name = "Window call"});
  ASSERT_TRUE(pump_until([&] { return app.read(call).leg == call::Leg::Connected; }, 20s));

  setenv("ORVIX_FAKE_CAMERA", "", 1);
  ASSERT_TRUE(alice.starts_camera());
  EXPECT_TRUE(alice.events().wait_for<orvix_core::call::event::CameraChanged>(
      [](auto& e) { return e.on; }, 20s));
  unsetenv("ORVIX_FAKE_CAMERA");

  // Alice's camera reaches her tile: her Member has a sink holding frames.
  auto alice_frames = [&]() -> std::uint64_t {
    for (const auto& member : app.read(call).members) {
      const call::Member& m = app.read(member);
      if (m.identity == "alice" && m.camera && m.camera->sink) return m.camera->sink->frames();
    }
    return 0;
  };
  ASSERT_TRUE(pump_until([&] { return alice_frames() >= 5; }, 30s)) << "no frames of Alice";

  auto window =
      app.open_window<call_window::Regular>({.size = {900, 520}}, [&](kit::Window&, kit::App& a) {
        return a.insert(call_window::Regular{.call = call, .hooks = {}});
      });
  ASSERT_TRUE(window);
  kit::Window& w = *app.window(window->id());
  // Let the window show and paint; on X, take the picture from the X server itself.
  pump_until([&] { return false; }, 300ms);
  QImage image;
  const bool on_x = QGuiApplication::platformName() == QLatin1String("xcb");
  if (on_x) {
    pump_until([&] { return false; }, 500ms);
    image = QGuiApplication::primaryScreen()->grabWindow(w.native_id()).toImage();
    ASSERT_FALSE(image.isNull());
    image.setDevicePixelRatio(1);
  } else {
    image = w.render_to_image();
  }
  const QString dir = QString(ORVIX_BINARY_DIR) + "/test-artefacts";
  QDir().mkpath(dir);
  image.save(dir + (on_x ? "/call-window-devserver-x11.png" : "/call-window-devserver.png"));

  // The remote tile paints the picture: eight horizontal bands, neighbours in different colours.
  const kit::Element* canvas = nullptr;
  std::function<void(const kit::Element&)> walk = [&](const kit::Element& e) {
    if (!canvas && e.kind() == kit::Element::Kind::Canvas) canvas = &e;
    for (const auto& c : e.child_elements()) walk(c);
  };
  walk(*w.root_element());
  ASSERT_NE(canvas, nullptr) << "Alice's tile shows no picture";
  const auto newest = [&] {
    for (const auto& member : app.read(call).members) {
      const call::Member& m = app.read(member);
      if (m.identity == "alice") return m.camera->sink->newest();
    }
    return video::NewestFrame{};
  }();
  ASSERT_TRUE(newest.image);
  const kit::Rect shown = video::fitted_rect(
      {static_cast<float>(newest.image->width), static_cast<float>(newest.image->height)},
      canvas->bounds(), video::ImageFit::Cover);
  std::set<QRgb> colours;
  QColor previous;
  int changes = 0;
  for (int band = 0; band < 8; ++band) {
    const float y = shown.origin.y + shown.size.height * (2 * band + 1) / 16;
    if (y < canvas->bounds().top() || y >= canvas->bounds().bottom()) continue;
    const QColor c =
        image.pixelColor(static_cast<int>(canvas->bounds().center().x), static_cast<int>(y));
    colours.insert(c.rgb());
    if (previous.isValid() && c != previous) ++changes;
    previous = c;
  }
  EXPECT_GE(colours.size(), 3u) << "the bands of the synthetic picture";
  EXPECT_GE(changes, 3);

  app.close_window(window->id());
  app.update(call,
             [](call::Call& c, kit::Context<call::Call>& cx) { call::end_call_leg(c, true, cx); });
  pump_until([] { return false; }, 100ms);
}

// The same call once more, as a child run of this binary on the X server of the test session.
TEST(CallWindowOnX, TwoPersonCallShowsTheRemoteCameraBands) {
  if (!desktop_test::session_has_x_server()) GTEST_SKIP() << "no X server in this session";
  EXPECT_TRUE(desktop_test::run_on_x_server(
      "CallWindowOnDevserver.TwoPersonCallShowsTheRemoteCameraBands"));
}

}  // namespace
}  // namespace orvix_desktop::call_window
