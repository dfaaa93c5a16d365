#include "apps/desktop/tests/support/x_error_trap.h"

#include <X11/Xlib.h>

namespace desktop_test {
namespace {

// A window gone between listing and asking (BadWindow), or unmapped before the focus reaches it
// (BadMatch), is simply not the one looked for. Xlib's own handler would end the whole test
// process on such an error, leaving the program under test running.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

XErrorTrap::XErrorTrap(_XDisplay* display) : display_(display) {
  XSync(display_, False);
  // The header keeps Xlib's types out; the pointer only goes back to XSetErrorHandler.
  previous_ = reinterpret_cast<Handler>(XSetErrorHandler(ignore_x_error));
}

XErrorTrap::~XErrorTrap() {
  XSync(display_, False);
  XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_));
}

}  // namespace desktop_test
