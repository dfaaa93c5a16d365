// The window layer as the program uses it: one WindowLayer per App, kept as the App's global,
// and the operations the call's windows use. Placements never touch a window at once: they are
// posted to the main loop and run at its next turn, so a render can ask for them.
//
// Usage:
//   install_window_layer(app, std::make_shared<X11NativeWindows>());   // at start-up
//   place_windows(app, {{.radius = 14, .hwnd = id, .x = 100, .y = 100, .w = 640, .h = 360}});
//
// Main thread only. Once the App has begun to quit, the posting operations do nothing. Posted
// work holds the layer weakly: it does nothing once the App (and with it the layer) is gone.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"
#include "platform/linux/window/display_queries.h"
#include "platform/linux/window/native_drag.h"
#include "platform/linux/window/native_menu.h"
#include "platform/linux/window/window_placer.h"

namespace orvix_linux::window {

class WindowLayer {
 public:
  explicit WindowLayer(std::shared_ptr<NativeWindows> native)
      : native_(std::move(native)), placer_(*native_), drag_(*native_), menu_(*native_) {}
  WindowLayer(const WindowLayer&) = delete;

  [[nodiscard]] NativeWindows& native() { return *native_; }
  [[nodiscard]] WindowPlacer& placer() { return placer_; }
  [[nodiscard]] NativeDrag& drag() { return drag_; }
  [[nodiscard]] NativeMenu& menu() { return menu_; }

 private:
  std::shared_ptr<NativeWindows> native_;
  WindowPlacer placer_;
  NativeDrag drag_;
  NativeMenu menu_;
};

// The App's global holding the layer; the layer's only owner.
struct GlobalWindowLayer {
  std::shared_ptr<WindowLayer> layer;
};

void install_window_layer(kit::App& app, std::shared_ptr<NativeWindows> native);
// The App's layer; null when none is installed.
[[nodiscard]] WindowLayer* window_layer(kit::App& app);

// The window's native id, when it is a native window the layer can place.
[[nodiscard]] std::optional<NativeId> native_handle(kit::App& app, const kit::Window& window);

// Runs the placements in order at the next turn of the main loop; an empty list does nothing.
void place_windows(kit::App& app, std::vector<WindowPlacement> placements);
// Rounds a window's corners (and keeps them rounded as it is resized).
void set_window_corner_radius(kit::App& app, const kit::Window& window, double radius);
// Resizes a window to width x height logical units, kept in place by `anchor`.
void place_window_at(kit::App& app, const kit::Window& window, float width, float height,
                     double radius, WindowAnchor anchor);
// Removes every link in which `id` is rider or leader, at once.
void forget_window_links(kit::App& app, NativeId id);

// Moves `id` with the pointer when the primary button is still down a moment later.
void arm_window_drag(kit::App& app, const kit::Window& window);
// Shows the menu at the pointer a moment later; see NativeMenu.
[[nodiscard]] kit::Receiver<std::size_t> open_native_menu(kit::App& app,
                                                          std::vector<NativeMenuEntry> entries);

namespace detail {
// Posts `fn(layer)` to the main loop unless the App quits; it runs only while the layer lives
// and the App has not begun to quit.
void post_to_layer(kit::App& app, std::function<void(WindowLayer&)> fn);
}  // namespace detail

// The floating widget's placement: at the next turn, runs `first` on the view, resizes its
// window kept in place by `anchor`, runs `second`, and applies the riders' placements it
// returns. A view gone before `first` leaves everything alone; one gone before `second` leaves
// the window placed and the riders unchanged.
template <class V>
void place_window_with_riders(
    kit::App& app, kit::WeakEntity<V> view, NativeId id, float width, float height, double radius,
    WindowAnchor anchor, std::function<void(V&, kit::Context<V>&)> first,
    std::function<std::vector<WindowPlacement>(V&, kit::Context<V>&)> second) {
  detail::post_to_layer(
      app, [&app, view, id, width, height, radius, anchor, first = std::move(first),
            second = std::move(second)](WindowLayer& layer) {
        if (!app.update_weak(view, first)) return;
        layer.placer().position_window(id, width, height, radius, anchor);
        std::vector<WindowPlacement> riders;
        if (!app.update_weak(view, [&](V& v, kit::Context<V>& cx) { riders = second(v, cx); })) {
          return;
        }
        layer.placer().apply_window_placements(riders);
      });
}

// The floating widget's move: puts the point (dx, dy) of the window (from its top-left corner,
// y downward) on the logical point (x0, y0), with no anchor and no clamping; otherwise as
// place_window_with_riders.
template <class V>
void move_window_with_riders(
    kit::App& app, kit::WeakEntity<V> view, NativeId id, double x0, double y0, float width,
    float height, float dx, float dy, std::function<void(V&, kit::Context<V>&)> first,
    std::function<std::vector<WindowPlacement>(V&, kit::Context<V>&)> second) {
  detail::post_to_layer(
      app, [&app, view, id, x0, y0, width, height, dx, dy, first = std::move(first),
            second = std::move(second)](WindowLayer& layer) {
        if (!app.update_weak(view, first)) return;
        const Rect target{x0 - dx, y0 + dy - height, width, height};
        layer.placer().set_window_client_bounds(
            id, logical_to_physical_rect(list_displays(layer.native()), target));
        std::vector<WindowPlacement> riders;
        if (!app.update_weak(view, [&](V& v, kit::Context<V>& cx) { riders = second(v, cx); })) {
          return;
        }
        layer.placer().apply_window_placements(riders);
      });
}

}  // namespace orvix_linux::window
