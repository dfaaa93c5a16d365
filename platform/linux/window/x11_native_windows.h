// The window layer's native side on X11: xcb on the windows' native ids, through Qt's own
// connection so that window events reach the layer through a native event filter.
//
// Monitors come from Xinerama (RandR's emulation on real servers), else RandR monitors, else the
// root window; each monitor's work area from _GTK_WORKAREAS_D<n> or the panels' struts
// (work_areas.h), from _NET_WORKAREA only when the window manager lists no clients; DPI from the Qt
// screen on the monitor. Shapes are X SHAPE bounding regions. The move loop grabs the pointer and
// follows it until the primary button is let go; the popup menu is a QMenu.
//
// Created on the Qt main thread after QApplication; main thread only. On a platform other than
// xcb it reports native_platform() false and every operation fails quietly.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/window/native_windows.h"

class QTimer;
struct xcb_connection_t;

namespace orvix_linux::window {

class X11EventFilter;

class X11NativeWindows final : public NativeWindows {
 public:
  X11NativeWindows();
  // Queries on a connection of the caller's (no window events, no Qt windows); the caller keeps
  // the connection open while this object lives.
  explicit X11NativeWindows(xcb_connection_t* connection);
  ~X11NativeWindows() override;
  X11NativeWindows(const X11NativeWindows&) = delete;

  bool native_platform() const override { return connection_ != nullptr; }
  std::vector<NativeMonitor> monitors() override;
  std::optional<PixelRect> client_rect(NativeId id) override;
  std::optional<PixelRect> outer_rect(NativeId id) override;
  unsigned window_dpi(NativeId id) override;
  std::optional<PixelPoint> cursor_position() override;
  bool set_outer_bounds(NativeId id, const PixelRect& outer) override;
  bool move_outer(NativeId id, PixelPoint origin) override;
  bool show_no_activate(NativeId id) override;
  bool hide(NativeId id) override;
  bool is_visible(NativeId id) override;
  bool set_region(NativeId id, std::span<const PixelRect> rects) override;
  bool clear_region(NativeId id) override;
  bool install_hook(WindowEvent event, EventHandler handler) override;
  bool primary_button_down() override;
  bool any_button_down() override;
  void run_move_loop(NativeId id) override;
  void post_zero_timer(std::function<void()> fn) override;
  std::optional<NativeId> first_visible_window() override;
  void set_foreground(NativeId id) override;
  std::optional<int> track_popup_menu(NativeId owner, std::span<const MenuCommand> entries,
                                      PixelPoint at) override;

  // True while a move loop runs.
  [[nodiscard]] bool moving() const { return move_.has_value(); }

 private:
  struct Move {
    NativeId window = 0;
    PixelPoint offset;  // window outer origin minus pointer
  };
  [[nodiscard]] FrameInsets frame_extents(NativeId id);
  // Shows or hides a window that is no widget of this process: through Qt when it is one of
  // its windows, else by mapping or unmapping it.
  bool set_mapped(NativeId id, bool mapped);
  [[nodiscard]] std::uint32_t atom(const char* name);
  // At most `most` 32-bit values of property `name` (of `type`) on `window`; empty without it.
  [[nodiscard]] std::vector<std::uint32_t> cardinals(std::uint32_t window, const char* name,
                                                     std::uint32_t type, std::uint32_t most);
  // Each head's work area (work_areas.h), in the order of `heads`.
  [[nodiscard]] std::vector<PixelRect> work_areas(const std::vector<PixelRect>& heads);
  void follow_pointer();
  void end_move();

  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
  std::map<std::string, std::uint32_t> atoms_;
  std::unique_ptr<X11EventFilter> filter_;
  std::optional<Move> move_;
  std::unique_ptr<QTimer> move_timer_;
};

// Makes the program run on X11 (through XWayland on a Wayland desktop) when the user has not
// chosen a Qt platform: windows there can be placed exactly. Call before QApplication.
void prefer_x11_platform();

}  // namespace orvix_linux::window
