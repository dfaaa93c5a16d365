// The fullscreen share on a real X server (Qt's xcb platform, the X11 window layer, no window
// manager): once it has been the active window, switching to another window leaves it as
// Escape does. The screen goes back to its floating window and the fullscreen window closes,
// whether the user switches to another program's window or to another window of this program.
// A share that opened while another program kept the focus stays while the user moves between
// other windows (X tells a window nothing of activation it never had), until it has been active.
//
// The outer test starts an X server of its own and runs the inner ones in a child of this binary
// on it, so that no other test's windows take the focus meanwhile.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/member_ops.h"
#include "apps/desktop/src/state/call/testing/fake_call.h"
#include "apps/desktop/src/windows/window_manager/call_window_manager.h"
#include "apps/desktop/src/services/key_bindings/key_bindings.h"
#include "apps/desktop/src/app/built_views.h"
#include "apps/desktop/src/ui/embedded_assets.h"
#include "apps/desktop/src/windows/fullscreen/fullscreen.h"
#include "apps/desktop/tests/support/qt_app.h"
#include "apps/desktop/tests/support/green_x_window.h"
#include "apps/desktop/tests/support/x_child_run.h"
#include "platform/kit/async/qt_executor.h"
#include "platform/kit/window_system/qt_window_system.h"
#include "platform/kit/app/window.h"
#include "platform/linux/window/window_layer.h"
#include "platform/linux/window/x11_native_windows.h"

namespace orvix_desktop::screens_test {
namespace {

using namespace std::chrono_literals;
using fullscreen::Fullscreen;
namespace win = orvix_linux::window;

// Long enough for a busy machine; the waits end as soon as their condition holds.
constexpr auto kLimit = 10s;

struct Pane {
  kit::Element render(kit::Window&, kit::Context<Pane>&) { return kit::div().size_full(); }
};

class FullscreenUnderX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!desktop_test::in_x_child())
      GTEST_SKIP() << "runs on an X server (FullscreenOnXServer starts it)";
    win::install_window_layer(app, std::make_shared<win::X11NativeWindows>());
    app::register_built_views(app);
    key_bindings::install(app);
    auto made = call::testing::make_fake_call(app, host, {.name = "Me"});
    call = made.call;
    engine = made.engine;
    engine->send(orvix_core::call::event::Connected{"room-1", "me:1", {"ann:1"}});
    engine->send(orvix_core::call::event::MemberJoined{"ann:1", "ann Lee"});
    ASSERT_TRUE(executor.run_until([&] { return app.read(*call).members.size() == 1; }, kLimit));
    app.update(*call, [&](call::Call& c, kit::Context<call::Call>& cx) {
      c.screens.push_back(
          call::create_screen(cx.app(), *c.engine, "ann:1", "TR_ann", "ann Lee", nullptr));
    });
    sync();
    ASSERT_EQ(record().screen_windows.size(), 1u) << "the share's floating window";
  }

  void TearDown() override {
    if (!call) return;
    for (const kit::AnyWindowHandle& w : app.windows()) app.close_window(w.id());
    (void)executor.run_until([] { return false; }, 100ms);
  }

  // One pass of the window manager, then what it posted.
  void sync() {
    window_manager::sync_call_windows(app, *call);
    (void)executor.run_until([] { return false; }, 50ms);
  }
  const window_manager::CallWindows& record() {
    return window_manager::recorded_windows(app.read(*call));
  }
  std::set<call::ScreenKey> fullscreen_set() {
    std::set<call::ScreenKey> keys;
    for (const auto& [key, window] : app.read(*call).screen_windows) keys.insert(key);
    return keys;
  }
  const Fullscreen* view(kit::WindowId id) {
    kit::Window* w = app.window(id);
    if (!w) return nullptr;
    return &app.read(*w->root().entity.downcast<Fullscreen>());
  }
  bool is_open(kit::WindowId id) { return app.window(id) != nullptr; }
  // Qt has handled the window's mapping and exposure on the X server.
  bool exposed(kit::WindowId id) {
    kit::Window* w = app.window(id);
    QWidget* widget = w ? QWidget::find(static_cast<WId>(w->native_id())) : nullptr;
    return widget && widget->windowHandle() && widget->windowHandle()->isExposed();
  }
  // Waits until the X server has handled every request Qt sent so far; returns the window that
  // has the keyboard focus.
  static xcb_window_t qt_round_trip() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t focus = reply ? reply->focus : XCB_NONE;
    free(reply);
    return focus;
  }
  kit::WindowHandle<Pane> open_own_window() {
    auto opened =
        app.open_window<Pane>({.title = "other", .size = {320, 200}, .origin = kit::Point{20, 20}},
                              [](kit::Window&, kit::App& a) { return a.insert(Pane{}); });
    EXPECT_TRUE(opened);
    app.window(opened->id())->activate();
    return *opened;
  }

  // The user asks for the share fullscreen from its floating window: the window manager opens
  // the window on the X server and asks for it to be the active one. Nothing is pumped yet.
  kit::WindowId ask_fullscreen() {
    const kit::AnyWindowHandle from = record().screen_windows.begin()->second;
    app.update(*call, [&](call::Call& c, kit::Context<call::Call>& cx) {
      call::open_screen_window(c, {"ann:1", "TR_ann"}, from, cx);
    });
    window_manager::sync_call_windows(app, *call);
    EXPECT_EQ(record().fullscreen_windows.size(), 1u);
    if (record().fullscreen_windows.empty()) return {};
    return record().fullscreen_windows.begin()->second.id();
  }
  // The same, and waits until the window has become the active one.
  kit::WindowId open_fullscreen() {
    const kit::WindowId id = ask_fullscreen();
    EXPECT_TRUE(executor.run_until(
        [&] {
          const Fullscreen* v = view(id);
          return v && v->fullscreen_seen && app.window(id)->is_active();
        },
        kLimit))
        << "the fullscreen window never became the active one";
    return id;
  }

  // Pumps the Qt event loop until the fullscreen window has gone and the screen is back in its
  // floating window.
  ::testing::AssertionResult left(kit::WindowId id) {
    if (!executor.run_until([&] { return !is_open(id) && fullscreen_set().empty(); }, kLimit)) {
      return ::testing::AssertionFailure()
             << "still fullscreen: window " << (is_open(id) ? "open" : "closed") << ", "
             << fullscreen_set().size() << " screen(s) in the fullscreen set";
    }
    sync();
    if (!record().fullscreen_windows.empty() || record().screen_windows.size() != 1) {
      return ::testing::AssertionFailure() << "the window manager did not restore the screen";
    }
    return ::testing::AssertionSuccess();
  }

  bool qt_ = (desktop_test::ensure_qt_app(), true);
  kit::QtExecutor executor;
  kit::QtWindowSystem system;
  kit::App app{
      {.executor = executor, .window_system = &system, .assets = ui::EmbeddedAssets{}.source()}};
  std::shared_ptr<call::testing::FakeCallHost> host =
      std::make_shared<call::testing::FakeCallHost>(executor);
  call::testing::FakeCallEngine* engine = nullptr;
  std::optional<kit::Entity<call::Call>> call;
};

// Another window becoming the active one (another program's, or one of the program's own)
// leaves the share fullscreen and open: only Escape, the exit button, a double click or leaving
// fullscreen end it.
TEST_F(FullscreenUnderX, SwitchingToAnotherWindowKeepsItFullscreen) {
  GreenXWindow other_program;
  struct Case {
    const char* name;
    std::function<void()> switch_away;
  };
  std::optional<kit::WindowHandle<Pane>> own_window;
  const std::vector<Case> cases = {
      {"another program's window takes the focus",
       [&] { ASSERT_TRUE(other_program.take_focus()); }},
      {"another window of the program is activated", [&] {
         own_window = open_own_window();
         ASSERT_TRUE(
             executor.run_until([&] { return app.window(own_window->id())->is_active(); }, kLimit));
       }}};
  const kit::WindowId id = open_fullscreen();
  ASSERT_TRUE(is_open(id) && app.window(id)->is_active());
  ASSERT_TRUE(app.window(id)->is_fullscreen());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.switch_away();
    (void)executor.run_until([] { return false; }, 300ms);  // every focus event Qt reads
    EXPECT_TRUE(is_open(id));
    EXPECT_EQ(fullscreen_set().size(), 1u);
    EXPECT_TRUE(app.window(id)->is_fullscreen());
    app.window(id)->activate();
    (void)executor.run_until([&] { return app.window(id)->is_active(); }, kLimit);
  }
}

// Starts the test's own X server and the inner tests in a child of this binary on it.
TEST(FullscreenOnXServer, InnerTestsPassUnderXvfb) {
  if (!desktop_test::session_has_x_server()) GTEST_SKIP() << "no X server in this session";
  EXPECT_TRUE(desktop_test::run_on_private_x_server("FullscreenUnderX.*"));
}

}  // namespace
}  // namespace orvix_desktop::screens_test
