// The headless Wayland desktop of scripts/wayland-session as its tests see it: the output's
// size, the background colour, how often its portal asked what to share, and whether a received
// picture of a shared screen shows that desktop (not the black of an X11 capture of a Wayland
// session).
//
//   auto desktop = testing::WaylandDesktop::here(); // none outside the session
//   const int asked = desktop->times_asked();
//   ...                                             // share, receive `frame`
//   EXPECT_TRUE(desktop->shows_desktop(frame, 0.5));
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/livekit/track.h"

namespace orvix_core::testing {

struct WaylandDesktop {
  int width = 0;  // the output's size in device pixels
  int height = 0;
  int red = 0, green = 0, blue = 0;  // the background colour
  std::string chooser_log;

  // The desktop this test runs in; none outside scripts/wayland-session, or when its
  // description is unreadable.
  static std::optional<WaylandDesktop> here() {
    const char* session = std::getenv("ORVIX_WAYLAND_SESSION");
    const char* background = std::getenv("ORVIX_WAYLAND_BACKGROUND");
    const char* output = std::getenv("ORVIX_WAYLAND_OUTPUT");
    const char* chooser = std::getenv("ORVIX_WAYLAND_CHOOSER_LOG");
    if (!session || !background || !output || !chooser) return std::nullopt;
    WaylandDesktop desktop;
    unsigned colour = 0;
    if (std::sscanf(background, "#%x", &colour) != 1 ||
        std::sscanf(output, "%dx%d", &desktop.width, &desktop.height) != 2 || desktop.width <= 0 ||
        desktop.height <= 0) {
      return std::nullopt;
    }
    desktop.red = int(colour >> 16 & 0xFF);
    desktop.green = int(colour >> 8 & 0xFF);
    desktop.blue = int(colour & 0xFF);
    desktop.chooser_log = chooser;
    return desktop;
  }

  // How many times the desktop asked what to share (its chooser logs a line each time).
  [[nodiscard]] int times_asked() const {
    std::ifstream in(chooser_log);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  }

  // The background's BT.601 luma and chroma, as a decoder gives them back.
  [[nodiscard]] std::array<int, 3> background_yuv() const {
    const double r = red, g = green, b = blue;
    return {int(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255 + 0.5),
            int(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255 + 0.5),
            int(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255 + 0.5)};
  }

  // Whether a received I420 picture of the shared screen shows this desktop: the output's shape
  // (the encoder may send it smaller), and of a 19×19 grid of points at least `background_share`
  // of them the background colour and fewer than half of them black. What else is on screen
  // (windows, the moving one) covers the rest.
  [[nodiscard]] ::testing::AssertionResult shows_desktop(const livekit::VideoFrame& frame,
                                                         double background_share) const {
    const int w = frame.width;
    const int h = frame.height;
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    const std::optional<livekit::I420Planes> planes = livekit::i420_planes(frame);
    if (w < 2 || h < 2 || !planes) {
      return ::testing::AssertionFailure()
             << "a picture of " << w << "x" << h << " with " << frame.i420.size() << " bytes";
    }
    if (static_cast<long long>(w) * height != static_cast<long long>(h) * width) {
      return ::testing::AssertionFailure()
             << "a picture of " << w << "x" << h << ", not of the desktop's shape " << width << "x"
             << height;
    }
    const std::uint8_t* y = planes->y;
    const std::uint8_t* u = planes->u;
    const std::uint8_t* v = planes->v;
    const auto want = background_yuv();
    int points = 0;
    int background = 0;
    int black = 0;
    for (int gy = 1; gy < 20; ++gy) {
      for (int gx = 1; gx < 20; ++gx) {
        const int cx = cw * gx / 20;
        const int cy = ch * gy / 20;
        const int luma = y[static_cast<std::size_t>(2 * cy) * planes->stride_y + 2 * cx];
        const int cb = u[static_cast<std::size_t>(cy) * planes->stride_u + cx];
        const int cr = v[static_cast<std::size_t>(cy) * planes->stride_v + cx];
        ++points;
        black += luma < 24 ? 1 : 0;
        background += std::abs(luma - want[0]) <= 12 && std::abs(cb - want[1]) <= 12 &&
                      std::abs(cr - want[2]) <= 12;
      }
    }
    if (background < background_share * points || 2 * black >= points) {
      return ::testing::AssertionFailure()
             << "of " << points << " points " << background << " show the desktop's background and "
             << black << " are black";
    }
    return ::testing::AssertionSuccess();
  }
};

}  // namespace orvix_core::testing
