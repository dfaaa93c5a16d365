// A person's mouse, screen and clipboard on an X server, for the end-to-end test: clicks at
// points inside a window of the program, with the pauses of a person's hand, pictures of the
// whole screen, and the text another program put on the clipboard. Kept apart from Qt's headers,
// which clash with Xlib's.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/tests/support/x_input.h"

namespace desktop_test {

// The screen's pixels, 0xAARRGGBB, row by row.
struct ScreenPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  [[nodiscard]] std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

class XDriver : public XInput {
 public:
  explicit XDriver(const std::string& display);
  ~XDriver();

  // Moves the pointer there and presses the left button `count` times.
  void click(int x, int y, int count = 1);
  [[nodiscard]] ScreenPixels grab_screen();
  // Maps a plain window of one colour (0xRRGGBB) without a frame at (x, y): a pattern for a
  // shared screen. It stays until the driver goes.
  void show_colour_window(int x, int y, int width, int height, std::uint32_t rgb);
  // The clipboard's text (UTF-8), asked from its owner; none when nobody owns it or no answer
  // came within `limit`.
  [[nodiscard]] std::optional<std::string> clipboard_text(std::chrono::milliseconds limit);

 private:
  unsigned long requestor_ = 0;
};

}  // namespace desktop_test
