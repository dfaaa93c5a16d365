// Two monitors side by side: Xephyr with two screens joined by Xinerama, nested in the test
// runner's X server.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include "platform/linux/tests/x_server.h"
#include "platform/linux/window/display_queries.h"
#include "platform/linux/window/x11_native_windows.h"

namespace orvix_linux::window {
namespace {

TEST(XephyrDisplays, TwoHeadsInOrderWithThePrimaryAtTheOrigin) {
  const char* host = std::getenv("DISPLAY");
  if (host == nullptr || *host == '\0') GTEST_SKIP() << "no X server to nest in";
  testing::XServer server(
      {"Xephyr", "-screen", "1920x1080", "-screen", "1280x1024", "+xinerama", "-nolisten", "tcp"});
  if (server.display().empty()) GTEST_SKIP() << "Xephyr did not start";
  xcb_connection_t* connection = xcb_connect(server.display().c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(connection), 0);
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
  xcb_disconnect(connection);
}

}  // namespace
}  // namespace orvix_linux::window
