/*
 * Shows a plain green window over an Xlib connection of its own and uses it to take the focus and
 * read the server's clock. A null display in State means the connection failed, and the other
 * methods check for it first.
 */
#include "apps/desktop/tests/support/green_x_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace orvix_desktop::screens_test {

struct GreenXWindow::State {
  Display* display = nullptr;
  Window window = 0;
};

GreenXWindow::GreenXWindow() : state_(std::make_unique<State>()) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen);
  const int height = DisplayHeight(display, screen);
  XSetWindowAttributes attributes{};
  // Keeps the window manager from framing, moving or resizing the window.
  attributes.override_redirect = True;
  attributes.background_pixel = 0x00FF00;
  // server_time() waits for a property event, which arrives only if selected here.
  attributes.event_mask = PropertyChangeMask;
  state_->display = display;
  // On a 1920x1080 screen this is 480x270 at x = 1440, y = 0.
  state_->window = XCreateWindow(display, RootWindow(display, screen), width * 3 / 4, 0, width / 4,
                                 height / 4, 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  XMapRaised(display, state_->window);
  // Waits until the server has handled the mapping, since focusing a window that is not viewable
  // is an X error.
  XSync(display, False);
}

GreenXWindow::~GreenXWindow() {
  if (!state_->display) return;
  XDestroyWindow(state_->display, state_->window);
  XCloseDisplay(state_->display);
}

bool GreenXWindow::take_focus() {
  if (!state_->display) return false;
  XSetInputFocus(state_->display, state_->window, RevertToPointerRoot, CurrentTime);
  XSync(state_->display, False);
  return true;
}

unsigned long GreenXWindow::server_time() {
  if (!state_->display) return 0;
  // A property change is stamped with the server's time; appending nothing changes nothing else.
  const Atom clock = XInternAtom(state_->display, "ORVIX_TEST_CLOCK", False);
  XChangeProperty(state_->display, state_->window, clock, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  // Blocks until the change made above comes back as an event.
  XWindowEvent(state_->display, state_->window, PropertyChangeMask, &event);
  return event.xproperty.time;
}

}  // namespace orvix_desktop::screens_test
