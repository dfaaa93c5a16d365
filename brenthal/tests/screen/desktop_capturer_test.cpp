// The X11 screen capturer under the test display: a window of known colour is seen in the
// captured frame.

#include "brenthal/src/screen/desktop_capturer.h"

#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool) clash with gtest's names.
#include <X11/Xlib.h>
#undef Success  // Xlib's status macro hides CaptureResult::Success

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/linux/testing/x_server.h"

namespace brenthal {
namespace {

TEST(DesktopCapturer, CapturesAWindowOfKnownColourOnTheMainScreen) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  // On the shared test screen, a window that another test opens meanwhile may cover this one.
  const orvix_linux::testing::OwnDisplay own("1280x720x24");
  ASSERT_FALSE(own.display().empty()) << "Xvfb did not start";
  Display* display = XOpenDisplay(nullptr);
  if (!display) GTEST_SKIP() << "the X display cannot be opened";
  const int screen = DefaultScreen(display);
  // A red window at (40, 30), 200 x 100, without a frame (override redirect).
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = 0xFF0000;
  const Window window =
      XCreateWindow(display, RootWindow(display, screen), 40, 30, 200, 100, 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display, window);
  XSync(display, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  auto capturer = new_desktop_capturer(DesktopSourceType::Screen, true);
  ASSERT_TRUE(capturer);
  const auto sources = capturer->get_source_list();
  ASSERT_FALSE(sources.empty());
  ASSERT_TRUE(capturer->select_source(sources.front().id));
  int frames = 0;
  uint32_t inside = 0;
  int width = 0;
  capturer->start_capture([&](CaptureResult result, const DesktopFrameView* frame) {
    if (result != CaptureResult::Success) return;
    ++frames;
    width = frame->width;
    const uint8_t* p = frame->data + 80 * frame->stride + 140 * 4;  // inside the window
    inside = p[0] | p[1] << 8 | p[2] << 16;
  });
  for (int i = 0; i < 5 && frames == 0; ++i) {
    capturer->capture_frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GT(frames, 0);
  EXPECT_EQ(width, DisplayWidth(display, screen));
  EXPECT_EQ(inside, 0xFF0000u);  // B, G, R in memory: red
  capturer.reset();
  XDestroyWindow(display, window);
  XCloseDisplay(display);
}

}  // namespace
}  // namespace brenthal
