// The pointer and the windows as a test's X server sees them, on a connection of the test's
// own: XTest moves and presses, and a window's place and size. Xlib stays in the source.
#pragma once

#include "platform/kit/geometry.h"

struct _XDisplay;

namespace orvix_desktop::speech::testing {

class XSide {
 public:
  explicit XSide(const char* display);
  ~XSide();
  XSide(const XSide&) = delete;

  [[nodiscard]] bool connected() const { return display_ != nullptr; }
  void move(kit::Point at);
  void button(bool down);  // the primary button
  // The window's place on the screen and its size.
  [[nodiscard]] kit::Rect rect(unsigned long window);

 private:
  _XDisplay* display_;
};

}  // namespace orvix_desktop::speech::testing
