/*
 * Feeds mouse input to an X server through XTest over one connection, held for the object's
 * lifetime.
 */
#include "apps/desktop/tests/windows/settings/x_pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace desktop_test {

XPointer::XPointer(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  if (!display_) return;
  int event = 0, error = 0, major = 0, minor = 0;
  // Without XTest the connection is closed and nulled, so `connected()` is false and the
  // destructor does not close it again.
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    XCloseDisplay(display_);
    display_ = nullptr;
  }
}

XPointer::~XPointer() {
  if (display_) XCloseDisplay(display_);
}

void XPointer::move(int x, int y) {
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XSync(display_, False);
}

void XPointer::click() {
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
}

}  // namespace desktop_test
