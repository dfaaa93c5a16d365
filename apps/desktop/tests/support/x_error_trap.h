// While an XErrorTrap lives, X errors on its connection are ignored: for test helpers that walk
// or act on another program's windows, which may go between two requests. Kept apart from
// Xlib's headers, which clash with Qt's.
//
//   XErrorTrap trap(display);
//   if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;  // gone
//
// Xlib keeps one error handler per process: a trap is for the test thread that drives X, and
// traps nest only in stack order.
#pragma once

struct _XDisplay;

namespace desktop_test {

class XErrorTrap {
 public:
  // Sends what was queued (earlier errors still reach the handler before), then ignores errors.
  explicit XErrorTrap(_XDisplay* display);
  // Waits for the answers to what was sent meanwhile, then puts the handler before back.
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

 private:
  using Handler = int (*)(_XDisplay*, void*);
  _XDisplay* display_;
  Handler previous_ = nullptr;
};

}  // namespace desktop_test
