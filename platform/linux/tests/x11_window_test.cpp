// The window layer on a real X server (Xvfb without a window manager, started by the test
// runner): exact pixels, shapes, riders following a pointer drag, destroyed windows, the menu.
#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPalette>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/linux/tests/window_qt_app.h"
#include "platform/linux/tests/xtest_input.h"
#include "platform/linux/window/display_queries.h"
#include "platform/linux/window/native_drag.h"
#include "platform/linux/window/widget_menu.h"
#include "platform/linux/window/window_placer.h"
#include "platform/linux/window/x11_native_windows.h"

namespace orvix_linux::window {
namespace {

// Runs the event loop until `done` or two seconds have passed.
bool wait_for(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    // The limit is checked only after `done` has failed, so a condition that becomes true late in
    // the last round still counts.
    if (timer.elapsed() > 2000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

// Pumps events for a fixed time, for places with no condition to wait for: showing that nothing
// happens, or spacing out the steps of a drag.
void settle(int ms = 50) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
}

// Each test gets a fresh X11NativeWindows and a WindowPlacer on top of it, while the QApplication
// and its X server are shared by the whole process. What a test leaves on the root window is
// therefore seen by the next one.
class X11WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ensure_qt_app();
    if (!testing::on_x11()) GTEST_SKIP() << "no X server";
    native = std::make_unique<X11NativeWindows>();
    placer = std::make_unique<WindowPlacer>(*native);
  }
  // The placer was built on *native, so it goes first. The widgets follow, and the last settle
  // lets Qt work off their destruction before the next test. This also runs after a skipped SetUp,
  // where the pointers are still null.
  void TearDown() override {
    placer.reset();
    native.reset();
    windows.clear();
    settle(20);
  }

  // A red pop-up that bypasses the window manager, like the call's small windows.
  NativeId open(QRect at, bool show = true) {
    auto w = std::make_unique<QWidget>(
        nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                     Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint);
    QPalette p;
    p.setColor(QPalette::Window, Qt::red);
    w->setPalette(p);
    w->setAutoFillBackground(true);
    w->setGeometry(at);
    if (show) w->show();
    // winId() creates the X window if there is none yet, so a widget opened with show = false has
    // a usable id too.
    const auto id = static_cast<NativeId>(w->winId());
    windows.push_back(std::move(w));
    settle();
    return id;
  }

  xcb_connection_t* connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
  }

  // The colour of a screen pixel, as 0xRRGGBB.
  std::uint32_t pixel(int x, int y) {
    xcb_connection_t* c = connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Reads a 1 × 1 image of the root, so the result is what the screen shows there, whichever
    // window painted it. The reply is allocated with malloc and belongs to the caller.
    auto* image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, x, y, 1, 1, ~0u), nullptr);
    // Wider than 24 bits, so a failed read never equals a masked colour such as 0xff0000.
    if (!image) return 0xffffffff;
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_image_data(image), 4);
    std::free(image);
    // At depth 24 a pixel takes four bytes, and the top one is padding.
    return value & 0xffffff;
  }

  std::unique_ptr<X11NativeWindows> native;
  std::unique_ptr<WindowPlacer> placer;
  std::vector<std::unique_ptr<QWidget>> windows;
};

TEST_F(X11WindowTest, ReadsTheMonitorAndPlacesOnExactPixels) {
  const auto layout = list_displays(*native);
  ASSERT_EQ(layout.displays.size(), 1u);
  EXPECT_EQ(layout.displays[0].monitor, (PixelRect{0, 0, 1920, 1080}));
  EXPECT_EQ(layout.primary_height, 1080);

  const NativeId id = open({10, 10, 50, 50}, /*show=*/false);
  // Logical y counts up from the bottom of the primary display: the top pixel is 1080 - 200 - 360
  // = 520, and the bottom one 520 + 360 = 880.
  placer->apply_window_placements({{.hwnd = id, .x = 300, .y = 200, .w = 640, .h = 360}});
  // Applied at once: no window manager stands between.
  EXPECT_EQ(native->client_rect(id), (PixelRect{300, 520, 940, 880}));
  EXPECT_TRUE(native->is_visible(id));
  EXPECT_TRUE(wait_for([&] { return windows.back()->geometry() == QRect(300, 520, 640, 360); }))
      << "Qt follows the move";
  EXPECT_EQ(window_logical_bounds(*native, id), (Rect{300, 200, 640, 360}));

  placer->apply_window_placements({{.hwnd = id, .hidden = true}});
  EXPECT_TRUE(wait_for([&] { return !native->is_visible(id); }));
}

TEST_F(X11WindowTest, APanelOnTheRootShrinksTheWorkArea) {
  xcb_connection_t* c = connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // 13 is the length of the name. The 0 makes the server create the atom when it does not exist
  // yet, which is likely without a window manager.
  auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 13, "_NET_WORKAREA"), nullptr);
  ASSERT_NE(atom, nullptr);
  // A 40-pixel panel at the bottom, as a window manager announces it.
  const std::uint32_t area[] = {0, 0, 1920, 1040};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 32, 4, area);
  // xcb buffers requests; the flush sends the property out before the monitors are read.
  xcb_flush(c);
  const auto layout = list_displays(*native);
  // Removed before the first assertion on the layout, since a failing ASSERT returns at once and
  // would leave the panel to later tests on this server.
  xcb_delete_property(c, root, atom->atom);
  xcb_flush(c);
  std::free(atom);
  ASSERT_EQ(layout.displays.size(), 1u);
  EXPECT_EQ(layout.displays[0].work, (PixelRect{0, 0, 1920, 1040}));
  // Measured from the bottom, the panel's 40 pixels lie below the work area: y = 1080 - 0 - 1040 =
  // 40.
  EXPECT_EQ(layout.work_area_of(layout.displays[0]), (Rect{0, 40, 1920, 1040}));
}

TEST_F(X11WindowTest, RoundedShapeIsSetOnTheServerAndCutsTheCorners) {
  const NativeId id = open({400, 300, 200, 100});
  placer->apply_rounded_region(id, 16);
  xcb_connection_t* c = connection();
  auto* reply = xcb_shape_get_rectangles_reply(
      c, xcb_shape_get_rectangles(c, id, XCB_SHAPE_SK_BOUNDING), nullptr);
  ASSERT_NE(reply, nullptr);
  // An unshaped window reports a single rectangle; rounded corners need several of different
  // widths.
  EXPECT_GT(xcb_shape_get_rectangles_rectangles_length(reply), 1);
  std::free(reply);
  ASSERT_TRUE(wait_for([&] { return pixel(500, 350) == 0xff0000; })) << "the inside is painted";
  // The window covers x 400 to 599 and y 300 to 399, so these two points are its outermost corner
  // pixels.
  EXPECT_NE(pixel(400, 300), 0xff0000u) << "top-left corner cut";
  EXPECT_NE(pixel(599, 399), 0xff0000u) << "bottom-right corner cut";
  EXPECT_EQ(pixel(400, 350), 0xff0000u) << "the left edge's middle stays";

  placer->apply_rounded_region(id, 0);
  EXPECT_TRUE(wait_for([&] { return pixel(400, 300) == 0xff0000; }))
      << "radius 0 removes the shape";
}

TEST_F(X11WindowTest, ARiderFollowsItsLeaderDraggedWithThePointer) {
  const NativeId leader = open({100, 100, 240, 52});
  const NativeId rider = open({0, 0, 80, 80});
  // The rider's top pixel is 1080 - 990 - 80 = 10, which is 90 above the leader's top at 100;
  // hence dy = -90 in pixels.
  placer->apply_window_placements(
      {{.leader = leader, .hwnd = rider, .x = 100, .y = 1080 - 100 + 10, .w = 80, .h = 80}});
  ASSERT_EQ(placer->links().size(), 1u);
  EXPECT_EQ(placer->links()[0].dy, -90);

  testing::XTestInput input;
  input.move(150, 120);
  input.button(true);
  NativeDrag drag(*native);
  // Armed while the button is still down: the move starts from a held press, not from the arming
  // alone.
  drag.arm(leader);
  ASSERT_TRUE(wait_for([&] { return native->moving(); })) << "the held press starts the move";
  for (int step = 1; step <= 10; ++step) {
    input.move(150 + 40 * step, 120 + 20 * step);
    // Lets the events of each step be handled before the next one, so the rider is carried through
    // ten moves and not one jump.
    settle(15);
  }
  input.button(false);
  ASSERT_TRUE(wait_for([&] { return !native->moving(); }));
  settle();
  // The pointer went from (150, 120) to (550, 320), so the leader moves by (400, 200) from (100,
  // 100). The rider keeps dx = 0 and dy = -90, which puts its top at 300 - 90 = 210.
  EXPECT_EQ(native->client_rect(leader), (PixelRect{500, 300, 740, 352}));
  EXPECT_TRUE(wait_for([&] {
    return native->client_rect(rider) == PixelRect{500, 210, 580, 290};
  })) << "the rider kept its offset";
}

TEST_F(X11WindowTest, AQuickClickDoesNotMoveAndADestroyedWindowDropsItsLinks) {
  const NativeId leader = open({100, 100, 240, 52});
  const NativeId rider = open({0, 0, 80, 80});
  // The radius gives the rider an entry in regions() and the leader gives it one in links(), so
  // both records can be watched as the windows go.
  placer->apply_window_placements(
      {{.radius = 12, .leader = leader, .hwnd = rider, .x = 0, .y = 0, .w = 80, .h = 80}});
  testing::XTestInput input;
  input.move(150, 120);
  input.button(true);
  // The release comes before the drag is armed, so there is no held press left to start a move.
  input.button(false);
  settle();
  NativeDrag drag(*native);
  drag.arm(leader);
  settle(100);
  EXPECT_FALSE(native->moving());
  EXPECT_EQ(native->client_rect(leader), (PixelRect{100, 100, 340, 152}));

  // The leader was opened first and is at the front; the reset leaves an empty slot in the vector,
  // so back() is still the rider.
  windows.front().reset();  // destroys the leader's X window
  EXPECT_TRUE(wait_for([&] { return placer->links().empty(); }));
  windows.back().reset();
  EXPECT_TRUE(wait_for([&] { return !placer->regions().contains(rider); }));
}

TEST_F(X11WindowTest, TheMenuReturnsThePickOrNothingOnEscape) {
  const NativeId owner = open({100, 100, 240, 52});
  std::vector<MenuCommand> commands;
  // Ids start at 1 because 0 stands for no pick. Separators use up an id as well, so the expected
  // 9 is the ninth entry with separators counted.
  int id = 1;
  for (const auto& entry : widget_menu_entries({})) {
    MenuCommand c{.id = id++};
    if (const auto* item = std::get_if<NativeMenuItem>(&entry)) {
      c.label = item->label;
    } else {
      c.separator = true;
    }
    commands.push_back(c);
  }
  testing::XTestInput input;
  struct Case {
    std::vector<testing::Key> keys;
    int picked;
  };
  for (const Case& c :
       {Case{{testing::Key::Up, testing::Key::Return}, 9}, Case{{testing::Key::Escape}, 0}}) {
    // The keys are scheduled beforehand because track_popup_menu hands back the pick as its
    // result: they have to arrive while that call is still running. The delay gives the menu time
    // to open.
    QTimer::singleShot(300, [&] {
      for (testing::Key k : c.keys) input.key(k);
    });
    EXPECT_EQ(native->track_popup_menu(owner, commands, {150, 120}), c.picked);
  }
}

}  // namespace
}  // namespace orvix_linux::window
