/*
 * Plays key and button events into an X server over one connection held for the object's lifetime,
 * and syncs after each call so that the server has processed the events before the caller goes on.
 */
#include "apps/desktop/tests/state/call/xtest_keys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace orvix_desktop::call::testing {

XTestKeys::XTestKeys(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

// A failed open leaves display_ null, and XCloseDisplay must not be given that.
XTestKeys::~XTestKeys() {
  if (display_) XCloseDisplay(display_);
}

void XTestKeys::key(const std::string& keysym_name, bool down) {
  const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym_name.c_str()));
  // The last argument is a delay in milliseconds; CurrentTime is 0, so the event plays at once.
  XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
  XSync(display_, False);
}

void XTestKeys::click(unsigned int button) {
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
}

}  // namespace orvix_desktop::call::testing
