// The floating widget on the X server of the test session, for a call with three others from
// the fake engine: its pill, column and tucked forms, each grabbed from the X server and kept as
// a test artefact, and the windows' sizes and shapes read back from the server.
//
// Runs as a child of this binary on the xcb platform (the binary's own tests are offscreen).
#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <chrono>
#include <cstdlib>
#include <string>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/testing/fake_call.h"
#include "apps/desktop/src/windows/window_manager/window_plan.h"
#include "apps/desktop/src/ui/embedded_assets.h"
#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "apps/desktop/src/windows/widget/capsule_view.h"
#include "apps/desktop/src/windows/widget/docking/outline_window.h"
#include "apps/desktop/tests/state/call/call_fixture.h"
#include "apps/desktop/tests/support/qt_app.h"
#include "apps/desktop/tests/support/x_child_run.h"
#include "platform/kit/async/qt_executor.h"
#include "platform/kit/window_system/qt_window_system.h"
#include "platform/kit/app/window.h"
#include "platform/linux/window/display_queries.h"
#include "platform/linux/window/window_layer.h"
#include "platform/linux/window/x11_native_windows.h"

namespace orvix_desktop::widget {
namespace {

using namespace std::chrono_literals;
namespace lw = orvix_linux::window;

// The window's size on the server and the rectangles of its bounding shape (none unshaped).
struct ServerWindow {
  int width = 0;
  int height = 0;
  int shape_rects = 0;
  bool shaped = false;
};

ServerWindow read_back(xcb_connection_t* c, xcb_window_t id) {
  ServerWindow out;
  if (auto* geo = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr)) {
    out.width = geo->width;
    out.height = geo->height;
    free(geo);
  }
  if (auto* extents = xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, id), nullptr)) {
    out.shaped = extents->bounding_shaped != 0;
    free(extents);
  }
  if (auto* rects = xcb_shape_get_rectangles_reply(
          c, xcb_shape_get_rectangles(c, id, XCB_SHAPE_SK_BOUNDING), nullptr)) {
    out.shape_rects = xcb_shape_get_rectangles_rectangles_length(rects);
    free(rects);
  }
  return out;
}

// Grabs the window from the X server and keeps the picture in the build folder.
QImage keep_picture(kit::App& app, kit::WindowId id, const char* name) {
  kit::Window* w = app.window(id);
  if (!w) return {};
  QImage image = QGuiApplication::primaryScreen()->grabWindow(w->native_id()).toImage();
  const QString dir = QString(ORVIX_BINARY_DIR) + "/test-artefacts";
  QDir().mkpath(dir);
  EXPECT_TRUE(image.save(dir + "/" + name)) << name;
  return image;
}

// The body's dark background reaches both ends of the picture along its long side (content
// drawn at a stale inset leaves one end empty).
void expect_body_fills(const QImage& image, bool column) {
  ASSERT_FALSE(image.isNull());
  const int w = image.width(), h = image.height();
  const QPoint ends[2] = {column ? QPoint(w / 2, 6) : QPoint(6, h / 2),
                          column ? QPoint(w / 2, h - 7) : QPoint(w - 7, h / 2)};
  for (const QPoint& p : ends) {
    const QColor c = image.pixelColor(p);
    EXPECT_LT(c.lightness(), 80) << "at " << p.x() << "," << p.y();
  }
}

TEST(CapsuleOnXChild, PillColumnAndTuckedForms) {
  if (!desktop_test::in_x_child()) GTEST_SKIP() << "run by CapsuleOnX";
  desktop_test::ensure_qt_app();
  kit::QtExecutor executor;
  kit::QtWindowSystem system;
  kit::App app(
      {.executor = executor, .window_system = &system, .assets = ui::EmbeddedAssets{}.source()});
  lw::install_window_layer(app, std::make_shared<lw::X11NativeWindows>());
  app.set_global(
      call::TalkKeys{.reader = std::make_shared<orvix_linux::keys::testing::FakeKeyState>()});
  auto [call, engine] = call::testing::make_fake_call(
      app, std::make_shared<call::testing::FakeCallHost>(executor));
  engine->send(orvix_core::call::event::Connected{"room-1", "me:1", {"ann:1", "bob:1", "cy:1"}});
  for (const char* who : {"ann:1", "bob:1", "cy:1"}) {
    engine->send(orvix_core::call::event::MemberJoined{who, std::string(who, 3) + " Lee"});
  }
  ASSERT_TRUE(executor.run_until([&] { return app.read(call).members.size() == 3; }, 5s));

  const auto primary = app.primary_display();
  ASSERT_TRUE(primary);
  auto opened =
      open_capsule_window(app, window_manager::capsule_options(primary->work()), {.call = call});
  ASSERT_TRUE(opened) << opened.error().message;
  const kit::WindowId id = opened->id();
  auto* widget_window = app.window(id);
  ASSERT_NE(widget_window, nullptr);
  const kit::Entity<Capsule> widget = *app.window(id)->root().entity.downcast<Capsule>();
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  const auto native = static_cast<xcb_window_t>(widget_window->native_id());
  auto settle = [&] { executor.run_until([] { return false; }, 600ms); };
  auto server = [&] { return read_back(c, native); };

  // The pill: 52 high, as long as its body for four faces and the others' stack.
  settle();
  const float pill = app.read(widget).sent_layout.width;
  EXPECT_GT(pill, 200);
  EXPECT_EQ(server().height, 52);
  EXPECT_EQ(server().width, static_cast<int>(pill));
  expect_body_fills(keep_picture(app, id, "capsule-pill.png"), false);

  // The column at the right edge of the work area.
  lw::WindowLayer& layer = *lw::window_layer(app);
  const auto work = *lw::window_display_work_area(layer.native(), native);
  app.update(widget, [&](Capsule& w, kit::Context<Capsule>& cx) {
    w.column = true;
    w.free_position = {work.x + work.w - 8, work.y + 300};
    w.pending_move = w.free_position;
    cx.notify();
  });
  settle();
  EXPECT_EQ(server().width, 52);
  EXPECT_EQ(server().height, static_cast<int>(app.read(widget).sent_layout.height));
  EXPECT_GT(server().height, 200);
  const lw::Rect column = lw::window_logical_bounds(layer.native(), native);
  EXPECT_NEAR(column.x + column.w, work.x + work.w - 8, 1);
  expect_body_fills(keep_picture(app, id, "capsule-column.png"), true);

  // Tucked into the bottom edge: a tab 18 high with a dot per face (4 × 15 + 14 long).
  app.update(widget, [&](Capsule& w, kit::Context<Capsule>& cx) {
    w.column = false;
    w.tucked_edge = shell::Edge::Bottom;
    w.free_position = {work.x + work.w / 2, work.y + 12};
    w.pending_move = w.free_position;
    cx.notify();
  });
  settle();
  EXPECT_EQ(server().height, 18);
  EXPECT_EQ(server().width, 4 * 15 + 14);
  const lw::Rect tab = lw::window_logical_bounds(layer.native(), native);
  EXPECT_NEAR(tab.y, work.y, 1) << "against the work area's bottom";
  expect_body_fills(keep_picture(app, id, "capsule-tucked.png"), false);

  // The outline previews a drop: a rounded window, read back as a shape of many rectangles.
  app.update(widget, [&](Capsule& w, kit::Context<Capsule>& cx) {
    w.outline_rect = lw::Rect{work.x + 100, work.y + 200, 287, 52};
    sync_capsule_window(w, cx);
  });
  settle();
  const auto& outline = app.read(widget).outline_window;
  ASSERT_TRUE(outline && outline->native);
  const ServerWindow ghost = read_back(c, *outline->native);
  EXPECT_EQ(ghost.width, 287);
  EXPECT_EQ(ghost.height, 52);
  EXPECT_TRUE(ghost.shaped);
  EXPECT_GT(ghost.shape_rects, 4) << "rounded corners";
  (void)keep_picture(app, outline->handle.id(), "capsule-outline.png");

  xcb_disconnect(c);
  app.close_window(id);
  executor.run_until([] { return false; }, 100ms);
}

TEST(CapsuleOnX, PillColumnAndTuckedForms) {
  if (!desktop_test::session_has_x_server()) GTEST_SKIP() << "no X server in this session";
  EXPECT_TRUE(desktop_test::run_on_x_server("CapsuleOnXChild.PillColumnAndTuckedForms"));
}

}  // namespace
}  // namespace orvix_desktop::widget
