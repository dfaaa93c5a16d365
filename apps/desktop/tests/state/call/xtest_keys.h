// Key and button presses played on an X server through XTest, for the hold-to-talk tests.
// Xlib's macros stay inside the source file.
#pragma once

#include <string>

struct _XDisplay;

namespace orvix_desktop::call::testing {

class XTestKeys {
 public:
  explicit XTestKeys(const std::string& display);
  ~XTestKeys();
  XTestKeys(const XTestKeys&) = delete;

  [[nodiscard]] bool connected() const { return display_ != nullptr; }
  // Presses or releases the key of a keysym name ("Control_R", "c"); returns once the server
  // has taken it.
  void key(const std::string& keysym_name, bool down);
  // Presses and releases a mouse button.
  void click(unsigned int button);

 private:
  _XDisplay* display_ = nullptr;
};

}  // namespace orvix_desktop::call::testing
