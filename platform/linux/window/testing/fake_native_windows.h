// An in-memory window system for the window layer's tests.
//
// Monitors, windows (client rectangle, frame insets, DPI, visibility, shape), the pointer and
// the menu's answer are whatever the test sets. Any operation can be made to fail. Like the
// X server, every move or resize queues a location event and a destroyed window a destroy event;
// pump_events() delivers them to the installed hooks, and the move loop delivers its own as it
// goes. Zero-delay timers wait for run_timers(). Single test thread.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>

#include "platform/linux/window/native_windows.h"

namespace orvix_linux::window::testing {

class FakeNativeWindows : public NativeWindows {
 public:
  enum class Op {
    ClientRect,
    OuterRect,
    SetBounds,
    Move,
    Show,
    Hide,
    SetRegion,
    ClearRegion,
    CursorPosition,
    LocationHook,
    DestroyHook,
    Menu
  };

  struct Window {
    PixelRect client;
    FrameInsets insets;
    unsigned dpi = 96;
    bool visible = false;
    std::optional<std::vector<PixelRect>> region;  // none: no shape
  };

  // ---- test side
  void add_monitor(PixelRect monitor, unsigned dpi = 96, std::optional<PixelRect> work = {});
  NativeId add_window(PixelRect client, FrameInsets insets = {}, bool visible = true);
  // Destroys a window and queues its destroy event.
  void destroy_window(NativeId id);
  // Moves a window as the user would (a location event follows).
  void user_move(NativeId id, PixelPoint client_origin);
  void fail(Op op) { failing_.insert(op); }
  void heal(Op op) { failing_.erase(op); }
  // Delivers queued window events in order, including those that delivery queues.
  void pump_events();
  // Runs the queued zero-delay timers (and those they queue).
  void run_timers();

  [[nodiscard]] Window& window(NativeId id) { return windows_.at(id); }
  [[nodiscard]] bool exists(NativeId id) const { return windows_.contains(id); }

  bool native = true;
  std::vector<NativeMonitor> monitor_list;
  std::optional<PixelPoint> cursor = PixelPoint{0, 0};
  bool button_down = false;        // the primary button
  bool other_button_down = false;  // the middle or the right one
  // Pointer positions the move loop walks through; the window keeps the pointer's offset.
  std::vector<PixelPoint> move_path;
  // Command id the next menu returns (0: dismissed).
  int menu_choice = 0;
  std::vector<std::vector<MenuCommand>> menus_shown;
  std::vector<NativeId> menu_owners;
  std::vector<PixelPoint> menu_positions;
  std::vector<NativeId> foregrounded;
  int set_bounds_calls = 0;
  int region_calls = 0;
  int move_loops = 0;
  int hook_attempts = 0;

  // ---- NativeWindows
  bool native_platform() const override { return native; }
  std::vector<NativeMonitor> monitors() override { return monitor_list; }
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
  bool primary_button_down() override { return button_down; }
  bool any_button_down() override { return button_down || other_button_down; }
  void run_move_loop(NativeId id) override;
  void post_zero_timer(std::function<void()> fn) override { timers_.push_back(std::move(fn)); }
  std::optional<NativeId> first_visible_window() override;
  void set_foreground(NativeId id) override { foregrounded.push_back(id); }
  std::optional<int> track_popup_menu(NativeId owner, std::span<const MenuCommand> entries,
                                      PixelPoint at) override;

 private:
  [[nodiscard]] bool failing(Op op) const { return failing_.contains(op); }
  Window* find(NativeId id);
  void set_client(NativeId id, PixelRect client);

  NativeId next_id_ = 0x400001;
  std::map<NativeId, Window> windows_;
  std::vector<NativeId> order_;
  std::set<Op> failing_;
  std::map<WindowEvent, EventHandler> hooks_;
  std::deque<std::pair<WindowEvent, NativeId>> events_;
  std::deque<std::function<void()>> timers_;
};

}  // namespace orvix_linux::window::testing
