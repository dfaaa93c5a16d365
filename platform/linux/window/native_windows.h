// The native window system under the window layer: one operation for each thing the layer asks
// of the X server, so the layer's rules are written once and tested against a fake.
//
// Usage: X11NativeWindows (x11_native_windows.h) drives the X server through xcb on the windows'
// native ids; testing::FakeNativeWindows is an in-memory window system with scripted monitors,
// failures, move paths and menu choices. Main thread only. Every operation reports failure as a
// value and never throws; the layer absorbs the failures.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/linux/window/geometry.h"

namespace orvix_linux::window {

// A native window id (an X window).
using NativeId = std::uint32_t;

struct NativeMonitor {
  PixelRect monitor;
  PixelRect work;
  unsigned dpi = 0;  // effective DPI; 0 when unknown
};

// Window events the layer watches; the numbers are the ones its log lines name.
enum class WindowEvent : std::uint32_t { LocationChange = 0x800B, Destroy = 0x8001 };

// One entry of a popup menu: a command id (from 1), or a separator.
struct MenuCommand {
  int id = 0;
  std::string label;
  bool checked = false;
  bool separator = false;
};

class NativeWindows {
 public:
  using EventHandler = std::function<void(NativeId)>;

  virtual ~NativeWindows() = default;

  // True when windows have native ids that the operations below accept (X11); on any other
  // platform the layer leaves windows alone.
  [[nodiscard]] virtual bool native_platform() const = 0;

  // ---- displays and geometry
  // The monitors in enumeration order.
  [[nodiscard]] virtual std::vector<NativeMonitor> monitors() = 0;
  // The client area on screen.
  [[nodiscard]] virtual std::optional<PixelRect> client_rect(NativeId id) = 0;
  // The outer rectangle, decorations included.
  [[nodiscard]] virtual std::optional<PixelRect> outer_rect(NativeId id) = 0;
  // DPI of the window's monitor; 0 when unknown.
  [[nodiscard]] virtual unsigned window_dpi(NativeId id) = 0;
  [[nodiscard]] virtual std::optional<PixelPoint> cursor_position() = 0;

  // ---- placement (neither activates nor restacks the window)
  virtual bool set_outer_bounds(NativeId id, const PixelRect& outer) = 0;
  virtual bool move_outer(NativeId id, PixelPoint origin) = 0;
  virtual bool show_no_activate(NativeId id) = 0;
  virtual bool hide(NativeId id) = 0;
  [[nodiscard]] virtual bool is_visible(NativeId id) = 0;

  // ---- shape: rectangles relative to the outer rectangle's top-left corner
  virtual bool set_region(NativeId id, std::span<const PixelRect> rects) = 0;
  virtual bool clear_region(NativeId id) = 0;

  // ---- window events of the program's own windows, delivered on the main thread after the fact
  virtual bool install_hook(WindowEvent event, EventHandler handler) = 0;

  // ---- gestures
  [[nodiscard]] virtual bool primary_button_down() = 0;
  // Whether the left, middle or right button is down (a drag goes on while any is held).
  [[nodiscard]] virtual bool any_button_down() = 0;
  // Moves `id` with the pointer until the primary button is let go. Location events keep coming
  // while it runs.
  virtual void run_move_loop(NativeId id) = 0;
  // Runs `fn` once on the main thread after the current input handler has returned.
  virtual void post_zero_timer(std::function<void()> fn) = 0;
  // The first visible top-level window of the program.
  [[nodiscard]] virtual std::optional<NativeId> first_visible_window() = 0;
  virtual void set_foreground(NativeId id) = 0;
  // Shows a popup menu at `at` owned by `owner` until the user picks or dismisses it. Returns
  // the picked command id, 0 when dismissed, none when no menu could be made.
  virtual std::optional<int> track_popup_menu(NativeId owner, std::span<const MenuCommand> entries,
                                              PixelPoint at) = 0;
};

}  // namespace orvix_linux::window
