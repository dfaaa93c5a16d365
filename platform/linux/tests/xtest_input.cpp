/*
 * Sends fake pointer and key events over a separate Xlib connection; each method ends with XSync,
 * so the server has processed the events before the caller goes on.
 */
#include "platform/linux/tests/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace orvix_linux::window::testing {
namespace {
Display* dpy(void* d) { return static_cast<Display*>(d); }
}  // namespace

// Opens the server named by DISPLAY at this moment, so ensure_qt_app must have run first.
XTestInput::XTestInput() : display_(XOpenDisplay(nullptr)) {}

XTestInput::~XTestInput() {
  if (display_) XCloseDisplay(dpy(display_));
}

void XTestInput::move(int x, int y) {
  XTestFakeMotionEvent(dpy(display_), -1, x, y, CurrentTime);
  XSync(dpy(display_), False);
}

void XTestInput::button(bool down) {
  XTestFakeButtonEvent(dpy(display_), 1, down ? True : False, CurrentTime);
  XSync(dpy(display_), False);
}

void XTestInput::key(Key key) {
  const KeySym sym = key == Key::Up ? XK_Up : key == Key::Return ? XK_Return : XK_Escape;
  // XTest takes key codes, which depend on the server's keyboard map.
  const KeyCode code = XKeysymToKeycode(dpy(display_), sym);
  XTestFakeKeyEvent(dpy(display_), code, True, CurrentTime);
  XTestFakeKeyEvent(dpy(display_), code, False, CurrentTime);
  XSync(dpy(display_), False);
}

}  // namespace orvix_linux::window::testing
