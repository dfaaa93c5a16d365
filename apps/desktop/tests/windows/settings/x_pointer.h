// Clicking on the test's X server through XTest, as a person's mouse would: moves the pointer to
// a desktop position and presses and releases the primary button. Xlib stays in the source.
#pragma once

#include <string>

struct _XDisplay;

namespace desktop_test {

class XPointer {
 public:
  // Connects to `display` (":N"); `connected()` tells whether that worked and XTest is there.
  explicit XPointer(const std::string& display);
  ~XPointer();
  XPointer(const XPointer&) = delete;

  [[nodiscard]] bool connected() const { return display_ != nullptr; }
  void move(int x, int y);
  // Presses and releases the primary button where the pointer is.
  void click();

 private:
  _XDisplay* display_ = nullptr;
};

}  // namespace desktop_test
