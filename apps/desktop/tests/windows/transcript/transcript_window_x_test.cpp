// The transcript window on a real X server, fed by the call's Transcript entity: the lines are
// painted as bubbles (the user's own in blue), the pointer over the window brings the knob,
// dragging the knob resizes the X window from its top-left corner, and dragging the background
// moves it. The outer test starts an X server of its own and runs the inner one in a child of
// this binary on Qt's xcb platform, so that no other test's windows are in the way.

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_window_views.h"
#include "apps/desktop/src/state/call/testing/fake_call.h"
#include "apps/desktop/src/ui/embedded_assets.h"
#include "apps/desktop/src/windows/transcript/transcript_window.h"
#include "apps/desktop/src/windows/window_manager/window_plan.h"
#include "apps/desktop/tests/state/call/call_fixture.h"
#include "apps/desktop/tests/support/pump.h"
#include "apps/desktop/tests/support/qt_app.h"
#include "apps/desktop/tests/support/x_child_run.h"
#include "apps/desktop/tests/support/x_input.h"
#include "platform/kit/app/app.h"
#include "platform/kit/async/qt_executor.h"
#include "platform/kit/window_system/qt_window_system.h"
#include "platform/kit/app/window.h"
#include "platform/linux/window/window_layer.h"
#include "platform/linux/window/x11_native_windows.h"

namespace orvix_desktop::transcript {
namespace {

namespace win = orvix_linux::window;
namespace ev = orvix_core::call::event;
using namespace std::chrono_literals;

// Runs the Qt event loop, input included, for `time`.
void pump_for(std::chrono::milliseconds time) {
  (void)desktop_test::pump_qt_until([] { return false; }, time);
}

// The window's place on the screen and its size as the X server has them.
kit::Rect rect_on_x(desktop_test::XInput& x, unsigned long window) {
  const auto box = x.box(window).value_or(desktop_test::XInput::Box{});
  return kit::rect(static_cast<float>(box.x), static_cast<float>(box.y),
                   static_cast<float>(box.width), static_cast<float>(box.height));
}

void move_on_x(desktop_test::XInput& x, kit::Point at) {
  x.move(static_cast<int>(at.x), static_cast<int>(at.y));
}

transcript::TranscriptEntry said(std::string speaker, std::string name, std::string text, bool own,
                                 std::uint64_t at_ms) {
  return {.key_ms = at_ms,
          .line = transcript::SpokenLine{.key = text,
                                         .speaker = std::move(speaker),
                                         .name = std::move(name),
                                         .text = std::move(text),
                                         .at_ms = at_ms,
                                         .own = own,
                                         .done = true,
                                         .revisable = false},
          .event = std::nullopt};
}

// The inner test: runs only in the child started below (the xcb platform on its own X server).
TEST(TranscriptWindowUnderX, LinesKnobResizeAndMove) {
  if (!desktop_test::in_x_child())
    GTEST_SKIP() << "runs on an X server (TranscriptWindowOnXServer starts it)";
  desktop_test::ensure_qt_app();
  kit::QtExecutor executor;
  kit::QtWindowSystem system;
  kit::App app(
      {.executor = executor, .window_system = &system, .assets = ui::EmbeddedAssets{}.source()});
  win::install_window_layer(app, std::make_shared<win::X11NativeWindows>());
  register_transcript_window_view(app);
  desktop_test::XInput x(std::getenv("DISPLAY"));
  ASSERT_TRUE(x.connected());

  auto [call, engine] = call::testing::make_fake_call(
      app, std::make_shared<call::testing::FakeCallHost>(executor));
  pump_for(100ms);
  engine->send(ev::Connected{"room-1", "me:1", {}});
  engine->send(ev::MemberJoined{"ann:1", "Ann Lee"});
  pump_for(100ms);

  // The window as the window manager opens it: a frameless popup of 340 × 440 above the
  // bottom-right of the screen (1280 × 800).
  auto opened = call::call_window_views(app).transcript(
      app, window_manager::transcript_options(kit::rect(0, 0, 1280, 800)),
      {.call = call, .size = window_manager::kTranscriptSize});
  ASSERT_TRUE(opened);
  kit::Window* window = app.window(opened->id());
  ASSERT_NE(window, nullptr);
  std::optional<win::NativeId> id;
  ASSERT_TRUE(desktop_test::pump_qt_until(
      [&] {
        id = win::native_handle(app, *window);
        return id.has_value();
      },
      10s));
  pump_for(300ms);  // mapped and painted
  const kit::Rect opened_at = rect_on_x(x, *id);
  EXPECT_EQ(opened_at.size, (kit::Size{340, 440}));
  const auto view = [&]() -> const TranscriptWindow& {
    return app.read(*window->root().entity.downcast<TranscriptWindow>());
  };
  const auto on_screen = [&](kit::Point p) {
    const kit::Rect at = rect_on_x(x, *id);
    return kit::Point{at.origin.x + p.x, at.origin.y + p.y};
  };

  // Lines from the Transcript entity: Ann's on the left, the user's own on the right in blue.
  const kit::Entity<transcript::Transcript> transcript = app.read(call).transcript;
  for (auto entry : {said("ann:1", "Ann Lee", "good morning everyone", false, 1000),
                     said("me:1", "Me Myself", "morning Ann", true, 2000)}) {
    app.update(transcript,
               [&](transcript::Transcript& t, kit::Context<transcript::Transcript>& cx) {
                 const std::size_t at = t.insert(std::move(entry));
                 cx.emit(transcript::TranscriptChange{.start = at, .removed = 0, .count = 1});
                 cx.notify();
               });
  }
  pump_for(300ms);
  window->prepare_frame();
  const auto bubble_of = [&](const std::string& text) -> std::optional<kit::Rect> {
    const kit::Element* found = nullptr;
    std::function<void(const kit::Element&)> walk = [&](const kit::Element& e) {
      for (const auto& c : e.child_elements()) {
        if (c.kind() == kit::Element::Kind::Text && c.text() == text) found = &e;
        walk(c);
      }
    };
    walk(*window->root_element());
    if (!found) return std::nullopt;
    return found->bounds();
  };
  const auto ann = bubble_of("good morning everyone");
  const auto mine = bubble_of("morning Ann");
  ASSERT_TRUE(ann && mine);
  EXPECT_LT(ann->left(), 40) << "another's line on the left";
  EXPECT_GT(mine->right(), 300) << "the user's own on the right";
  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  const auto pixel = [&](const kit::Rect& bubble) {
    // Inside the bubble's padding, left of its text.
    const kit::Point p = on_screen({bubble.left() + 4, bubble.center().y});
    return shot.pixelColor(static_cast<int>(p.x), static_cast<int>(p.y));
  };
  const QColor own = pixel(*mine);
  EXPECT_GT(own.blue(), own.red() + 30) << "own bubble " << own.name().toStdString();
  const QColor other = pixel(*ann);
  EXPECT_LT(std::abs(other.blue() - other.red()), 20)
      << "grey bubble " << other.name().toStdString();
  const QString artefacts =
      QString::fromStdString(std::string(ORVIX_BINARY_DIR) + "/test-artefacts");
  QDir().mkpath(artefacts);
  shot.save(artefacts + "/transcript-window-x.png");

  // The pointer over the window brings the knob into the bottom-right corner.
  EXPECT_FALSE(view().hovered);
  move_on_x(x, on_screen({170, 300}));
  ASSERT_TRUE(desktop_test::pump_qt_until([&] { return view().hovered; }, 5s));
  window->prepare_frame();
  const kit::Element* knob = window->root_element()->find("resize-knob");
  ASSERT_NE(knob, nullptr);
  const kit::Rect knob_at = knob->bounds();  // the element goes with the next frame
  EXPECT_EQ(knob_at, kit::rect(312, 412, 28, 28));

  // Dragging the knob resizes the window; its top-left corner stays.
  move_on_x(x, on_screen(knob_at.center()));
  pump_for(100ms);
  x.button(1, true);
  ASSERT_TRUE(desktop_test::pump_qt_until([&] { return view().resizing; }, 5s));
  const kit::Point from = on_screen(knob_at.center());
  for (int step = 1; step <= 5; ++step) {
    move_on_x(x, {from.x + 20.f * step, from.y - 8.f * step});
    pump_for(50ms);
  }
  x.button(1, false);
  ASSERT_TRUE(desktop_test::pump_qt_until([&] { return !view().resizing; }, 5s));
  EXPECT_EQ(view().size, (kit::Size{440, 400}));
  ASSERT_TRUE(desktop_test::pump_qt_until(
      [&] {
        return rect_on_x(x, *id).size == kit::Size{440, 400};
      },
      5s))
      << "the X window is " << rect_on_x(x, *id).size.width << " × "
      << rect_on_x(x, *id).size.height;
  EXPECT_EQ(rect_on_x(x, *id).origin, opened_at.origin);

  // Dragging the list's background moves the window by as much as the pointer went.
  const kit::Point grab = on_screen({200, 370});
  move_on_x(x, grab);
  pump_for(100ms);
  x.button(1, true);
  pump_for(150ms);
  for (int step = 1; step <= 6; ++step) {
    move_on_x(x, {grab.x - 10.f * step, grab.y - 8.f * step});
    pump_for(50ms);
  }
  x.button(1, false);
  ASSERT_TRUE(desktop_test::pump_qt_until(
      [&] {
        return rect_on_x(x, *id).origin ==
               kit::Point{opened_at.origin.x - 60, opened_at.origin.y - 48};
      },
      5s))
      << "the window is at " << rect_on_x(x, *id).origin.x << ", " << rect_on_x(x, *id).origin.y;
  EXPECT_EQ(rect_on_x(x, *id).size, (kit::Size{440, 400})) << "moving keeps the size";

  app.close_window(window->id());
  pump_for(100ms);
}

// Starts the test's own X server and the inner test in a child of this binary on it.
TEST(TranscriptWindowOnXServer, InnerTestRunsUnderXvfb) {
  if (!desktop_test::session_has_x_server()) GTEST_SKIP() << "no X server in this session";
  EXPECT_TRUE(
      desktop_test::run_on_private_x_server("TranscriptWindowUnderX.LinesKnobResizeAndMove"));
}

}  // namespace
}  // namespace orvix_desktop::transcript
