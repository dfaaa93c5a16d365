#include "apps/desktop/tests/windows/widget/xtest_pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace desktop_test {

XTestPointer::XTestPointer(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

XTestPointer::~XTestPointer() {
  if (display_) XCloseDisplay(display_);
}

void XTestPointer::move_to(int x, int y) {
  // Xephyr keeps XTest motion inside the screen the pointer is on, so the pointer is warped,
  // which crosses from one head into the other.
  XWarpPointer(display_, 0, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
  XSync(display_, False);
}

void XTestPointer::button(unsigned int button, bool down) {
  XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
  XSync(display_, False);
}

}  // namespace desktop_test
