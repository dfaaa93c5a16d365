/*
 * Turns text and key names into XTest key events for whichever window holds the input focus. A
 * title is resolved by walking the window tree from the root, the match is raised and focused, and
 * typed characters and named keys then go through one shared press routine. The calls share one
 * display connection, which stays null when connecting fails, so `connected()` has to be checked
 * before the others are used, and the focus has to be set before typing.
 */
#include "apps/desktop/tests/support/x_keyboard.h"

#include "apps/desktop/tests/support/x_error_trap.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <thread>

namespace desktop_test {

XKeyboard::XKeyboard(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  if (!display_) return;
  int event = 0, error = 0, major = 0, minor = 0;
  // Without XTest the connection is closed and nulled here, so `connected()` answers false and the
  // destructor does not close it a second time.
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    XCloseDisplay(display_);
    display_ = nullptr;
  }
}

XKeyboard::~XKeyboard() {
  if (display_) XCloseDisplay(display_);
}

// Depth-first search that returns 0 when nothing matches. A window is tested before its children,
// so an outer window wins over a nested one with the same title; the title must match in full.
// Children are walked even when the window itself is not viewable.
unsigned long XKeyboard::find(unsigned long window, const std::string& title) {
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
    for (unsigned int i = 0; i < count && !found; ++i) found = find(children[i], title);
    if (children) XFree(children);
  }
  return found;
}

bool XKeyboard::has_window(const std::string& title) {
  // Other clients can destroy a window between its listing and its query, which raises an X error,
  // and Xlib's default handler ends the process.
  XErrorTrap trap(display_);
  return find(DefaultRootWindow(display_), title) != 0;
}

bool XKeyboard::focus_window(const std::string& title, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    XErrorTrap trap(display_);
    if (const unsigned long window = find(DefaultRootWindow(display_), title)) {
      // No window manager runs under the test X server: the focus is set directly.
      XRaiseWindow(display_, window);
      XSetInputFocus(display_, window, RevertToParent, CurrentTime);
      // Waits until the server has handled the raise and the focus change, while the trap is still
      // in scope.
      XSync(display_, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Modifiers go down before the key and come up after it, in reverse order, so the key is struck
// while they are held and none stays down for the next press.
void XKeyboard::press(unsigned int keycode, bool shift, bool control) {
  const KeyCode shift_key = XKeysymToKeycode(display_, XK_Shift_L);
  const KeyCode control_key = XKeysymToKeycode(display_, XK_Control_L);
  if (control) XTestFakeKeyEvent(display_, control_key, True, CurrentTime);
  if (shift) XTestFakeKeyEvent(display_, shift_key, True, CurrentTime);
  XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
  XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(display_, shift_key, False, CurrentTime);
  if (control) XTestFakeKeyEvent(display_, control_key, False, CurrentTime);
  XSync(display_, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
}

void XKeyboard::type(const std::string& text) {
  for (const char c : text) {
    const KeySym sym = static_cast<unsigned char>(c);  // Latin-1 keysyms equal the characters
    const KeyCode code = XKeysymToKeycode(display_, sym);
    if (!code) continue;
    // Compares with the key's unshifted symbol: "a" equals it and needs no Shift, while "A" sits
    // on the same key, differs from it and gets Shift.
    const bool shift = XkbKeycodeToKeysym(display_, code, 0, 0) != sym;
    press(code, shift, false);
  }
}

void XKeyboard::key(const std::string& keysym_name, bool control) {
  const KeySym sym = XStringToKeysym(keysym_name.c_str());
  // An unknown name yields no keycode, so nothing is pressed. Shift is not added here, so "A"
  // plays the same key as "a".
  if (const KeyCode code = XKeysymToKeycode(display_, sym)) press(code, false, control);
}

}  // namespace desktop_test
