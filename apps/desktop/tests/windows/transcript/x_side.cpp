/*
 * Sends fake pointer input to an X server through XTest and reads window geometry back, over one
 * connection held for the object's life.
 */
#include "apps/desktop/tests/windows/transcript/x_side.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace orvix_desktop::speech::testing {

XSide::XSide(const char* display) : display_(XOpenDisplay(display)) {}

XSide::~XSide() {
  if (display_) XCloseDisplay(display_);
}

void XSide::move(kit::Point at) {
  XTestFakeMotionEvent(display_, -1, static_cast<int>(at.x), static_cast<int>(at.y), CurrentTime);
  // Waits until the server has processed the motion; False keeps the events already queued.
  XSync(display_, False);
}

void XSide::button(bool down) {
  XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
  XSync(display_, False);
}

kit::Rect XSide::rect(unsigned long window) {
  XWindowAttributes attributes{};
  int x = 0, y = 0;
  ::Window child = 0;
  XGetWindowAttributes(display_, window, &attributes);
  // Attributes give a position relative to the parent window, so the corner is translated to root
  // coordinates.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  return kit::rect(static_cast<float>(x), static_cast<float>(y),
                   static_cast<float>(attributes.width), static_cast<float>(attributes.height));
}

}  // namespace orvix_desktop::speech::testing
