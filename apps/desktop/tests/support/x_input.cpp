/*
 * Drives another program's windows over an X connection of its own: keys and buttons are faked
 * through the XTest extension, and windows are found by title or asked for their place. Requests
 * are followed by XSync, directly or through an XErrorTrap's destructor, so the server has handled
 * them when a method returns. Calls that name a window run under an XErrorTrap, because the other
 * program may close it at any moment. Apart from the destructor, the methods use display_
 * unchecked and need a constructor that succeeded.
 */
#include "apps/desktop/tests/support/x_input.h"

#include "apps/desktop/tests/support/x_error_trap.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <thread>

namespace desktop_test {

using namespace std::chrono_literals;

XInput::XInput(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  if (!display_) return;
  int event = 0, error = 0, major = 0, minor = 0;
  // A server without XTest is treated like a failed connection: display_ goes back to null.
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    XCloseDisplay(display_);
    display_ = nullptr;
  }
}

XInput::~XInput() {
  if (display_) XCloseDisplay(display_);
}

void XInput::press(unsigned int keycode, bool shift, bool control) {
  const KeyCode shift_key = XKeysymToKeycode(display_, XK_Shift_L);
  const KeyCode control_key = XKeysymToKeycode(display_, XK_Control_L);
  // Modifiers go down before the key and come up after it, in reverse order, so the program sees
  // the key with them held.
  if (control) XTestFakeKeyEvent(display_, control_key, True, CurrentTime);
  if (shift) XTestFakeKeyEvent(display_, shift_key, True, CurrentTime);
  XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
  XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(display_, shift_key, False, CurrentTime);
  if (control) XTestFakeKeyEvent(display_, control_key, False, CurrentTime);
  XSync(display_, False);
  std::this_thread::sleep_for(15ms);
}

void XInput::type(const std::string& text) {
  for (const char c : text) {
    // The cast keeps bytes above 127 positive: 0xE9 becomes 233, not -23. Each byte is typed as
    // one character, so UTF-8 sequences are not put together.
    const KeySym sym = static_cast<unsigned char>(c);  // Latin-1 keysyms equal the characters
    const KeyCode code = XKeysymToKeycode(display_, sym);
    // A character that no key of the current layout gives is left out.
    if (!code) continue;
    // Compares with what the key gives unshifted: for 'A' that is 'a', so shift is held; for 'a'
    // it is the same and shift stays up.
    const bool shift = XkbKeycodeToKeysym(display_, code, 0, 0) != sym;
    press(code, shift, false);
  }
}

void XInput::key(const std::string& keysym_name, bool control) {
  const KeySym sym = XStringToKeysym(keysym_name.c_str());
  // An unknown name gives no keycode, and nothing is pressed.
  if (const KeyCode code = XKeysymToKeycode(display_, sym)) press(code, false, control);
}

// Sends only one half of a key stroke: the key stays down on the server until a second call with
// `down` false.
void XInput::hold_key(const std::string& keysym_name, bool down) {
  const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym_name.c_str()));
  XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
  XSync(display_, False);
}

void XInput::move(int x, int y) {
  // Screen -1 means the one the pointer is on; x and y are absolute there.
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XSync(display_, False);
}

void XInput::warp(int x, int y) {
  // No source window means the move is unconditional, and the root as target makes x and y
  // absolute. This moves the pointer without a faked input event.
  XWarpPointer(display_, 0, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
  XSync(display_, False);
}

void XInput::button(unsigned int button, bool down) {
  XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
  XSync(display_, False);
}

void XInput::click(unsigned int button) {
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
}

std::optional<XInput::Box> XInput::box(unsigned long window) {
  XErrorTrap trap(display_);  // the program may have closed the window meanwhile
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  // The position in `attributes` is relative to the parent window, so the window's own corner is
  // translated to the root instead: at (10, 30) inside a parent at (100, 200) it gives (110, 230).
  if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child)) {
    return std::nullopt;
  }
  return Box{.x = x, .y = y, .width = attributes.width, .height = attributes.height};
}

std::optional<std::pair<int, int>> XInput::to_screen(unsigned long window, float x, float y) {
  XErrorTrap trap(display_);  // the program may have closed the window meanwhile
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
  int sx = 0, sy = 0;
  Window child = 0;
  // Fractions are cut off: (12.7, 8.2) in a window at (100, 200) gives (112, 208).
  if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), static_cast<int>(x),
                             static_cast<int>(y), &sx, &sy, &child)) {
    return std::nullopt;
  }
  return std::pair(sx, sy);
}

// The inner block ends the trap before the pause. Its destructor syncs, so the requests have
// reached the server and their errors are swallowed before the wait begins.
void XInput::focus(unsigned long window) {
  {
    XErrorTrap trap(display_);  // the window may be gone or not mapped yet: then nothing happens
    XRaiseWindow(display_, window);
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  }
  std::this_thread::sleep_for(150ms);
}

// Depth-first search from `window` down for a viewable window with exactly this title; 0 when
// there is none. It sets no trap itself, so callers must hold one: windows may vanish between the
// listing and the questions.
unsigned long XInput::find(unsigned long window, const std::string& title) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable) {
    XTextProperty name;
    const Atom net_name = XInternAtom(display_, "_NET_WM_NAME", False);
    if (XGetTextProperty(display_, window, &name, net_name) && name.value) {
      const bool match = title == reinterpret_cast<const char*>(name.value);
      XFree(name.value);
      if (match) return window;
    }
  }
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  unsigned long found = 0;
  if (XQueryTree(display_, window, &root, &parent, &children, &count)) {
    // Stops at the first match; the list of children is freed either way.
    for (unsigned int i = 0; i < count && !found; ++i) found = find(children[i], title);
    if (children) XFree(children);
  }
  return found;
}

bool XInput::has_window(const std::string& title) {
  XErrorTrap trap(display_);
  return find(DefaultRootWindow(display_), title) != 0;
}

bool XInput::focus_window(const std::string& title, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The time is checked before each look, so a limit of zero returns false without searching. Each
  // round searches again from the root, which also finds windows opened meanwhile.
  while (std::chrono::steady_clock::now() < deadline) {
    XErrorTrap trap(display_);
    if (const unsigned long window = find(DefaultRootWindow(display_), title)) {
      // No window manager runs under the test X server: the focus is set directly.
      XRaiseWindow(display_, window);
      XSetInputFocus(display_, window, RevertToParent, CurrentTime);
      // Makes the server act on the focus change before the pause starts.
      XSync(display_, False);
      std::this_thread::sleep_for(300ms);
      return true;
    }
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

}  // namespace desktop_test
