// A green window without a frame in the top-right corner of the X server's screen (a quarter of
// each side), so that a shared screen has a pattern away from where other tests put their
// windows. It also stands for another program's window that the user switches to: it can take
// the keyboard focus. Kept apart from Qt's headers, which clash with Xlib's.
#pragma once

#include <memory>

namespace orvix_desktop::screens_test {

class GreenXWindow {
 public:
  // Opens and maps the window; nothing when the X server cannot be reached.
  GreenXWindow();
  ~GreenXWindow();
  GreenXWindow(const GreenXWindow&) = delete;

  // Gives this window the keyboard focus, as clicking into another program does; false when it
  // is not open.
  bool take_focus();
  // The X server's clock in milliseconds, as it stamps events; 0 when the window is not open.
  unsigned long server_time();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace orvix_desktop::screens_test
