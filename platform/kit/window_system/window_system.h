// The seam between the kit and the platform's windows.
//
// Usage: the App opens each window through WindowSystem::open_window(), handing it the Window as
// the delegate that receives paint, input, resize, activation and close requests. QtWindowSystem
// (qt_window_system.h) hosts windows in top-level QWidgets; testing::FakeWindowSystem records what
// the kit asks and lets tests play input. Main thread only. A host is owned by its Window and
// never calls the delegate after it has been destroyed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/window_system/display.h"
#include "platform/kit/foundation/geometry.h"
#include "platform/kit/input/input_events.h"

class QPainter;
class QRegion;
class QVariant;
class QInputMethodEvent;

namespace kit {

enum class Cursor {
  Arrow,
  PointingHand,
  IBeam,
  ResizeLeftRight,
  ResizeUpDown,
  Move,
  NotAllowed,
  ResizeUpLeftDownRight
};

// What changed in the focused text field, for the platform's input method.
enum class InputNotice { Selection, Text };

struct WindowOptions {
  std::string title;
  Size size{800, 600};
  std::optional<Size> min_size;
  std::optional<Point> origin;       // desktop position; else centred
  std::optional<DisplayId> display;  // display to centre on; else the primary one
  bool frameless = false;
  bool stay_on_top = false;
  bool translucent = false;
  bool tool = false;  // a tool window that does not take the focus
  bool focusable = true;
  bool show = true;
  bool fullscreen = false;  // shown fullscreen on `display` (or where `origin` lies)
  // X11: placed exactly by the program, never moved or decorated by the window manager (the
  // call's small pop-ups). Such a window is raised each time it is shown.
  bool bypass_window_manager = false;
};

class WindowHostDelegate {
 public:
  virtual ~WindowHostDelegate() = default;
  // A frame the window asked for is due: the window brings its picture up to date and gives
  // the part of it that changed (in logical pixels; empty when nothing visible changed), which
  // the host then paints.
  virtual QRegion host_frame_due() = 0;
  // Paints the window's picture; the painter is clipped to what the host needs. Gives the part
  // of the picture that changed since the last frame, which may reach past the painter's clip.
  virtual QRegion host_paint(QPainter& painter) = 0;
  // A frame of the window has reached the screen: the host painted it once the window was
  // mapped (a test's host: when shown).
  virtual void host_frame_shown() = 0;
  virtual void host_resized(Size size) = 0;
  virtual void host_activation_changed(bool active) = 0;
  // The window went into or out of fullscreen, was minimized or restored, shown or hidden.
  virtual void host_state_changed() = 0;
  // The user asked to close the window (title-bar button, window manager).
  virtual void host_close_requested() = 0;
  virtual void host_mouse(const MouseEvent& event) = 0;
  virtual void host_key_down(const KeyDownEvent& event) = 0;
  virtual void host_input_method(QInputMethodEvent& event) = 0;
  virtual QVariant host_input_method_query(int query) = 0;
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual void show() = 0;
  // Restores the window when it is minimized, raises it and gives it the focus.
  virtual void activate() = 0;
  // Asks for a frame soon (after the current updates): the host calls host_frame_due() once
  // for any number of requests before it.
  virtual void request_frame() = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual void set_cursor(Cursor cursor) = 0;
  // The focused field's caret, selection or text changed: the input method asks again.
  virtual void input_method_notice(InputNotice notice) = 0;
  [[nodiscard]] virtual Size content_size() const = 0;
  // Outer position and size in desktop logical pixels.
  [[nodiscard]] virtual Rect bounds() const = 0;
  [[nodiscard]] virtual double scale() const = 0;
  [[nodiscard]] virtual bool is_active() const = 0;
  [[nodiscard]] virtual bool is_fullscreen() const = 0;
  [[nodiscard]] virtual bool is_minimized() const = 0;
  [[nodiscard]] virtual bool is_visible() const = 0;
  // The native window id (an X11 window on Linux), for the window layer; 0 when there is none.
  [[nodiscard]] virtual unsigned long native_id() const = 0;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  [[nodiscard]] virtual std::unique_ptr<WindowHost> open_window(const WindowOptions& options,
                                                                WindowHostDelegate& delegate) = 0;
  [[nodiscard]] virtual std::vector<Display> displays() const = 0;
  virtual void activate_application() = 0;
  // Ends the event loop.
  virtual void quit() = 0;
};

}  // namespace kit
