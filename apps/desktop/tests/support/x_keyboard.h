// Typing into the windows of another process on the test session's X server, through the XTest
// extension: finds a top-level window by its title, gives it the input focus and plays key
// presses as a person's keyboard would.
#pragma once

#include <chrono>
#include <string>

struct _XDisplay;

namespace desktop_test {

class XKeyboard {
 public:
  // Connects to `display` (":N"); `connected()` tells whether that worked and XTest is there.
  explicit XKeyboard(const std::string& display);
  ~XKeyboard();
  XKeyboard(const XKeyboard&) = delete;

  [[nodiscard]] bool connected() const { return display_ != nullptr; }
  // Waits up to `limit` for a mapped window titled `title`, then focuses it. False on time-out.
  bool focus_window(const std::string& title, std::chrono::milliseconds limit);
  // Whether a mapped window titled `title` exists now.
  [[nodiscard]] bool has_window(const std::string& title);
  // Types printable ASCII text, with Shift where the layout needs it.
  void type(const std::string& text);
  // Presses a named key ("Return", "BackSpace", "Escape"), optionally with Control.
  void key(const std::string& keysym_name, bool control = false);

 private:
  unsigned long find(unsigned long window, const std::string& title);
  void press(unsigned int keycode, bool shift, bool control);

  _XDisplay* display_ = nullptr;
};

}  // namespace desktop_test
