// A window system for tests: windows are records, displays are whatever the test sets, and the
// test plays input into a window through its host.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/kit/window_system/window_system.h"

namespace kit::testing {

class FakeWindowHost;

class FakeWindowSystem : public WindowSystem {
 public:
  FakeWindowSystem();
  std::unique_ptr<WindowHost> open_window(const WindowOptions& options,
                                          WindowHostDelegate& delegate) override;
  std::vector<Display> displays() const override { return displays_; }
  void activate_application() override { ++activations; }
  void quit() override { ++quits; }

  void set_displays(std::vector<Display> displays) { displays_ = std::move(displays); }
  // Open hosts, in opening order; a closed window's host is gone from the list.
  [[nodiscard]] std::vector<FakeWindowHost*> hosts() const;

  int activations = 0;
  int quits = 0;

 private:
  friend class FakeWindowHost;
  std::vector<Display> displays_;
  std::vector<FakeWindowHost*> hosts_;
};

class FakeWindowHost : public WindowHost {
 public:
  FakeWindowHost(FakeWindowSystem& system, const WindowOptions& options,
                 WindowHostDelegate& delegate);
  ~FakeWindowHost() override;

  // A fake window's frame is on the screen as soon as it is shown.
  void show() override {
    shown = true;
    fullscreen = fullscreen || options.fullscreen;
    delegate.host_frame_shown();
  }
  void activate() override;
  void request_frame() override { ++frame_requests; }
  void set_title(const std::string& t) override { options.title = t; }
  void set_cursor(Cursor c) override { cursor = c; }
  void input_method_notice(InputNotice n) override { input_notices.push_back(n); }
  Size content_size() const override { return size; }
  Rect bounds() const override { return {origin, size}; }
  double scale() const override { return scale_factor; }
  bool is_active() const override { return active; }
  bool is_fullscreen() const override { return fullscreen; }
  bool is_minimized() const override { return minimized; }
  bool is_visible() const override { return shown && !minimized; }
  unsigned long native_id() const override { return native; }

  // ---- test side
  void resize(Size s);
  void set_active(bool a);
  // Changes the window's state as a window manager or the user would, and tells the window.
  void set_fullscreen(bool f);
  void set_minimized(bool m);
  void request_close() { delegate.host_close_requested(); }
  void mouse(MouseEvent::Kind kind, Point p, MouseButton b = MouseButton::Left, Modifiers m = {});
  void click(Point p, Modifiers m = {});
  // A wheel turn at `p`; `delta` in logical pixels, positive y moves the content down.
  void wheel(Point p, Point delta);
  void key(const KeyDownEvent& e) { delegate.host_key_down(e); }

  FakeWindowSystem& system;
  WindowOptions options;
  WindowHostDelegate& delegate;
  Point origin;
  Size size;
  double scale_factor = 1.0;
  bool shown = false;
  bool fullscreen = false;  // set from the options when the window is shown
  bool minimized = false;
  bool active = false;
  unsigned long native = 0;  // the native id the host reports; 0 for none
  int frame_requests = 0;
  Cursor cursor = Cursor::Arrow;
  std::vector<InputNotice> input_notices;
};

}  // namespace kit::testing
