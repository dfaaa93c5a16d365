// Two monitors side by side: Xephyr with two screens joined by Xinerama, nested in the test
// runner's X server.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/testing/x_server.h"
#include "platform/linux/window/display_queries.h"
#include "platform/linux/window/x11_native_windows.h"

namespace orvix_linux::window {
namespace {

// A 1920 x 1080 head with a 1280 x 1024 one to its right, and a connection to them.
class XephyrDisplays : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* host = std::getenv("DISPLAY");
    if (host == nullptr || *host == '\0') GTEST_SKIP() << "no X server to nest in";
    server_.emplace(std::vector<std::string>{"Xephyr", "-screen", "1920x1080", "-screen",
                                             "1280x1024", "+xinerama", "-nolisten", "tcp"});
    if (server_->display().empty()) GTEST_SKIP() << "Xephyr did not start";
    connection = xcb_connect(server_->display().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
  }
  void TearDown() override {
    if (connection != nullptr) xcb_disconnect(connection);
  }

  xcb_connection_t* connection = nullptr;

 private:
  std::optional<orvix_linux::testing::XServer> server_;
};

TEST_F(XephyrDisplays, TwoHeadsInOrderWithThePrimaryAtTheOrigin) {
  {
    X11NativeWindows native(connection);
    const auto monitors = native.monitors();
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0].monitor, (PixelRect{0, 0, 1920, 1080}));
    EXPECT_EQ(monitors[1].monitor, (PixelRect{1920, 0, 3200, 1024}));

    const auto layout = list_displays(native);
    EXPECT_EQ(layout.primary_height, 1080);
    EXPECT_EQ(layout.frame_of(layout.displays[1]), (Rect{1920, 56, 1280, 1024}));
    // The shared edge belongs to the first head; just right of it is the second.
    EXPECT_EQ(display_at_point(native, 1920, 500)->frame, (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(display_at_point(native, 1920.5, 500)->frame, (Rect{1920, 56, 1280, 1024}));
    EXPECT_FALSE(display_at_point(native, 2000, 20)) << "below the shorter head is no display";
    // A rectangle on the second head converts to its pixels and back.
    const PixelRect pixels = logical_to_physical_rect(layout, {2500, 400, 640, 360});
    EXPECT_EQ(pixels, (PixelRect{2500, 320, 3140, 680}));
  }
}

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
  auto* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

void set_cardinals(xcb_connection_t* c, xcb_window_t w, const char* name, xcb_atom_t type,
                   const std::vector<std::uint32_t>& values) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern(c, name), type, 32,
                      static_cast<std::uint32_t>(values.size()), values.data());
}

// A panel along the top of the second head only: the second head loses its top 40 pixels, the
// first keeps all of it, although the window manager's one desktop-wide _NET_WORKAREA cuts the
// top off both. Where the window manager writes per-monitor areas, those are taken.
TEST_F(XephyrDisplays, EachHeadHasTheWorkAreaOfThePanelsOnIt) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const xcb_window_t panel = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, panel, root, 1920, 0, 1280, 40, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  // left, right, top, bottom, then the start and end of each: top over x 1920..3199.
  set_cardinals(connection, panel, "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL,
                {0, 0, 40, 0, 0, 0, 0, 0, 1920, 3199, 0, 0});
  set_cardinals(connection, root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, {panel});
  set_cardinals(connection, root, "_NET_WORKAREA", XCB_ATOM_CARDINAL, {0, 40, 3200, 1040});
  xcb_flush(connection);
  {
    X11NativeWindows native(connection);
    auto monitors = native.monitors();
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0].work, (PixelRect{0, 0, 1920, 1080})) << "no panel on the first head";
    EXPECT_EQ(monitors[1].work, (PixelRect{1920, 40, 3200, 1024}));

    set_cardinals(connection, root, "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, {1});
    set_cardinals(connection, root, "_GTK_WORKAREAS_D1", XCB_ATOM_CARDINAL,
                  {0, 0, 1920, 1050, 1920, 30, 1280, 994});
    xcb_flush(connection);
    monitors = native.monitors();
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0].work, (PixelRect{0, 0, 1920, 1050}));
    EXPECT_EQ(monitors[1].work, (PixelRect{1920, 30, 3200, 1024}));
  }
}

}  // namespace
}  // namespace orvix_linux::window
