// Pointer and key input through XTest on a connection of its own, for the X11 window tests.
// Xlib's macros stay inside the source file.
#pragma once

namespace orvix_linux::window::testing {

enum class Key { Up, Return, Escape };

class XTestInput {
 public:
  XTestInput();
  ~XTestInput();
  XTestInput(const XTestInput&) = delete;

  void move(int x, int y);
  void button(bool down);  // the primary button
  void key(Key key);       // press and release

 private:
  void* display_;
};

}  // namespace orvix_linux::window::testing
