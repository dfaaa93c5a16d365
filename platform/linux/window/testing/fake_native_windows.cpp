/*
 * Simulates windows as stored client rectangles plus insets, from which outer rectangles are
 * derived. Moves and resizes go through set_client(), which also queues the location event;
 * nothing reaches a hook until pump_events() runs, and an event without a hook by then is dropped.
 * Operations that look up a window report an unknown id as a failure, the same way as a failure
 * set by the test.
 */
#include "platform/linux/window/testing/fake_native_windows.h"

#include <algorithm>

namespace orvix_linux::window::testing {

void FakeNativeWindows::add_monitor(PixelRect monitor, unsigned dpi,
                                    std::optional<PixelRect> work) {
  monitor_list.push_back({monitor, work.value_or(monitor), dpi});
}

NativeId FakeNativeWindows::add_window(PixelRect client, FrameInsets insets, bool visible) {
  const NativeId id = next_id_++;
  // A new window has 96 DPI whatever the monitors say; a test changes it through window(id).
  windows_[id] = Window{client, insets, 96, visible, std::nullopt};
  order_.push_back(id);
  return id;
}

void FakeNativeWindows::destroy_window(NativeId id) {
  windows_.erase(id);
  std::erase(order_, id);
  // Queued after the removal, so the handler sees an id that no longer resolves. Location events
  // queued earlier for the window are still delivered before it.
  events_.emplace_back(WindowEvent::Destroy, id);
}

void FakeNativeWindows::user_move(NativeId id, PixelPoint o) {
  // Throws for an unknown id, unlike the NativeWindows operations, which return a failure.
  Window& w = windows_.at(id);
  set_client(id, {o.x, o.y, o.x + w.client.width(), o.y + w.client.height()});
}

void FakeNativeWindows::pump_events() {
  while (!events_.empty()) {
    // A copy, because the entry is popped before the handler runs and may queue further events.
    const auto [event, id] = events_.front();
    events_.pop_front();
    if (auto it = hooks_.find(event); it != hooks_.end()) it->second(id);
  }
}

void FakeNativeWindows::run_timers() {
  while (!timers_.empty()) {
    // Moved out and popped before the call, so a timer posted by fn joins the queue and runs in
    // this same loop.
    auto fn = std::move(timers_.front());
    timers_.pop_front();
    fn();
  }
}

FakeNativeWindows::Window* FakeNativeWindows::find(NativeId id) {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : &it->second;
}

void FakeNativeWindows::set_client(NativeId id, PixelRect client) {
  // The id must exist: callers check it first. The event is queued even when the rectangle is
  // unchanged, so a hook that sets bounds again causes another event.
  find(id)->client = client;
  events_.emplace_back(WindowEvent::LocationChange, id);
}

std::optional<PixelRect> FakeNativeWindows::client_rect(NativeId id) {
  const Window* w = find(id);
  if (!w || failing(Op::ClientRect)) return std::nullopt;
  return w->client;
}

std::optional<PixelRect> FakeNativeWindows::outer_rect(NativeId id) {
  const Window* w = find(id);
  if (!w || failing(Op::OuterRect)) return std::nullopt;
  return PixelRect{w->client.left - w->insets.left, w->client.top - w->insets.top,
                   w->client.right + w->insets.right, w->client.bottom + w->insets.bottom};
}

unsigned FakeNativeWindows::window_dpi(NativeId id) {
  const Window* w = find(id);
  return w ? w->dpi : 0;
}

std::optional<PixelPoint> FakeNativeWindows::cursor_position() {
  if (failing(Op::CursorPosition)) return std::nullopt;
  return cursor;
}

bool FakeNativeWindows::set_outer_bounds(NativeId id, const PixelRect& o) {
  // Counted before the checks, so failed attempts are included; region_calls, hook_attempts and
  // move_loops count the same way.
  ++set_bounds_calls;
  Window* w = find(id);
  if (!w || failing(Op::SetBounds)) return false;
  const FrameInsets in = w->insets;
  // The inverse of outer_rect: with insets (1, 30, 1, 1), outer (99, 100, 501, 431) gives client
  // (100, 130, 500, 430).
  set_client(id, {o.left + in.left, o.top + in.top, o.right - in.right, o.bottom - in.bottom});
  return true;
}

bool FakeNativeWindows::move_outer(NativeId id, PixelPoint o) {
  Window* w = find(id);
  if (!w || failing(Op::Move)) return false;
  const PixelPoint client{o.x + w->insets.left, o.y + w->insets.top};
  set_client(id, {client.x, client.y, client.x + w->client.width(), client.y + w->client.height()});
  return true;
}

bool FakeNativeWindows::show_no_activate(NativeId id) {
  Window* w = find(id);
  if (!w || failing(Op::Show)) return false;
  w->visible = true;
  return true;
}

bool FakeNativeWindows::hide(NativeId id) {
  Window* w = find(id);
  if (!w || failing(Op::Hide)) return false;
  w->visible = false;
  return true;
}

bool FakeNativeWindows::is_visible(NativeId id) {
  const Window* w = find(id);
  return w && w->visible;
}

bool FakeNativeWindows::set_region(NativeId id, std::span<const PixelRect> rects) {
  ++region_calls;
  Window* w = find(id);
  if (!w || failing(Op::SetRegion)) return false;
  // An empty span stores an empty shape, which differs from the nullopt of a window without one.
  w->region = std::vector<PixelRect>(rects.begin(), rects.end());
  return true;
}

bool FakeNativeWindows::clear_region(NativeId id) {
  ++region_calls;
  Window* w = find(id);
  if (!w || failing(Op::ClearRegion)) return false;
  w->region.reset();
  return true;
}

bool FakeNativeWindows::install_hook(WindowEvent event, EventHandler handler) {
  ++hook_attempts;
  // The two hooks fail independently, and a failed install keeps the handler already there.
  if (failing(event == WindowEvent::LocationChange ? Op::LocationHook : Op::DestroyHook)) {
    return false;
  }
  hooks_[event] = std::move(handler);
  return true;
}

void FakeNativeWindows::run_move_loop(NativeId id) {
  ++move_loops;
  Window* w = find(id);
  if (!w || move_path.empty()) return;
  // Without a cursor the first path point counts as the press point, so the first step leaves the
  // window in place.
  const PixelPoint start = cursor.value_or(move_path.front());
  // Kept for the whole loop: client left 100 with the pointer at 110 gives -10, so a pointer at
  // 150 puts the left edge at 140.
  const PixelPoint offset{w->client.left - start.x, w->client.top - start.y};
  for (const PixelPoint p : move_path) {
    cursor = p;
    // Looked up again at each step, since a handler run by pump_events() may have destroyed the
    // window and user_move() would throw.
    if (!find(id)) break;
    user_move(id, {p.x + offset.x, p.y + offset.y});
    pump_events();  // the loop keeps delivering window events, as the X server's does
  }
  button_down = false;
}

std::optional<NativeId> FakeNativeWindows::first_visible_window() {
  for (NativeId id : order_) {
    if (windows_.at(id).visible) return id;
  }
  return std::nullopt;
}

std::optional<int> FakeNativeWindows::track_popup_menu(NativeId owner,
                                                       std::span<const MenuCommand> entries,
                                                       PixelPoint at) {
  // A failed menu is not recorded, so menus_shown, menu_owners and menu_positions stay in step.
  if (failing(Op::Menu)) return std::nullopt;
  menus_shown.emplace_back(entries.begin(), entries.end());
  menu_owners.push_back(owner);
  menu_positions.push_back(at);
  return menu_choice;
}

}  // namespace orvix_linux::window::testing
