// A person's keyboard and mouse on an X server, played through the XTest extension, for tests
// that drive windows as a person would: key presses and typed text, pointer moves, buttons, and
// the windows they aim at (found by title, focused, placed on the screen). Each call returns once
// the server has taken it. Xlib's macros stay inside the source file, apart from Qt's headers.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>

struct _XDisplay;

namespace desktop_test {

class XInput {
 public:
  // Connects to `display` (":N"); `connected()` tells whether that worked and XTest is there.
  explicit XInput(const std::string& display);
  ~XInput();
  XInput(const XInput&) = delete;
  XInput& operator=(const XInput&) = delete;

  [[nodiscard]] bool connected() const { return display_ != nullptr; }

  // Types printable ASCII text, with Shift where the layout needs it.
  void type(const std::string& text);
  // Presses and releases a named key ("Return", "BackSpace", "Escape", "c"), optionally with
  // Control.
  void key(const std::string& keysym_name, bool control = false);
  // Presses or lets go of a named key ("Control_R"), for keys held across other events.
  void hold_key(const std::string& keysym_name, bool down);

  // Moves the pointer to a point of the screen, as a mouse does.
  void move(int x, int y);
  // Puts the pointer there at once: Xephyr keeps XTest motion inside the screen the pointer is
  // on, and a warp crosses from one head into the other.
  void warp(int x, int y);
  void button(unsigned int button, bool down);
  // Presses and releases a button where the pointer is.
  void click(unsigned int button = 1);

  // A window's place on the screen and its size, in pixels.
  struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
  };
  // None when the window is gone.
  [[nodiscard]] std::optional<Box> box(unsigned long window);
  // Where the window's point (x, y) is on the screen; none when the window is gone.
  [[nodiscard]] std::optional<std::pair<int, int>> to_screen(unsigned long window, float x,
                                                             float y);
  // Raises the window and gives it the keyboard (no window manager runs on the test servers);
  // nothing happens when it is gone or not mapped yet.
  void focus(unsigned long window);
  // Waits up to `limit` for a mapped window titled `title`, then focuses it. False on time-out.
  bool focus_window(const std::string& title, std::chrono::milliseconds limit);
  // Whether a mapped window titled `title` exists now.
  [[nodiscard]] bool has_window(const std::string& title);

 protected:
  [[nodiscard]] _XDisplay* display() const { return display_; }

 private:
  unsigned long find(unsigned long window, const std::string& title);
  void press(unsigned int keycode, bool shift, bool control);

  _XDisplay* display_ = nullptr;
};

}  // namespace desktop_test
