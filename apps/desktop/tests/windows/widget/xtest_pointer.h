// The mouse played on an X server, for the widget's window tests: buttons through XTest, the
// pointer warped (Xephyr keeps XTest motion inside one of its screens). Xlib's macros stay
// inside the source file.
#pragma once

#include <string>

struct _XDisplay;

namespace desktop_test {

class XTestPointer {
 public:
  explicit XTestPointer(const std::string& display);
  ~XTestPointer();
  XTestPointer(const XTestPointer&) = delete;

  [[nodiscard]] bool connected() const { return display_ != nullptr; }
  // Each returns once the server has taken the event. Pixels from the root's top-left corner.
  void move_to(int x, int y);
  void button(unsigned int button, bool down);

 private:
  _XDisplay* display_ = nullptr;
};

}  // namespace desktop_test
