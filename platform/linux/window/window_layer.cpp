/*
 * Connects the App to its WindowLayer, which is stored as a global and must be installed before
 * these functions have an effect. Calls that take a window first resolve it to a native id and do
 * nothing without one. Placement and corner shapes are then posted to the executor, while drags,
 * menus and link removal reach the layer directly. Work is dropped once the App is quitting, both
 * when it is posted and when it runs.
 */
#include "platform/linux/window/window_layer.h"

#include <spdlog/spdlog.h>

#include "platform/linux/window/window_log.h"

namespace orvix_linux::window {

void install_window_layer(kit::App& app, std::shared_ptr<NativeWindows> native) {
  app.set_global(GlobalWindowLayer{std::make_shared<WindowLayer>(std::move(native))});
}

WindowLayer* window_layer(kit::App& app) {
  if (!app.has_global<GlobalWindowLayer>()) return nullptr;
  return app.global<GlobalWindowLayer>().layer.get();
}

std::optional<NativeId> native_handle(kit::App& app, const kit::Window& window) {
  WindowLayer* layer = window_layer(app);
  if (!layer || !layer->native().native_platform()) return std::nullopt;
  const unsigned long id = window.native_id();
  // Zero means the window has no native id; X ids fit in 32 bits, so the narrowing below loses
  // nothing.
  if (id == 0) return std::nullopt;
  return static_cast<NativeId>(id);
}

namespace detail {

void post_to_layer(kit::App& app, std::function<void(WindowLayer&)> fn) {
  if (app.quitting() || !app.has_global<GlobalWindowLayer>()) return;
  // Weak, so a queued task does not prolong the layer's life.
  std::weak_ptr<WindowLayer> layer = app.global<GlobalWindowLayer>().layer;
  app.executor().post([&app, layer, fn = std::move(fn)] {
    // The layer is owned by the App's globals: while it lives, so does the App.
    auto alive = layer.lock();
    // The order matters: app is captured by reference and may be read only once the layer is known
    // to be alive.
    if (!alive || app.quitting()) return;
    fn(*alive);
  });
}

}  // namespace detail

void place_windows(kit::App& app, std::vector<WindowPlacement> placements) {
  if (placements.empty()) return;
  detail::post_to_layer(app, [placements = std::move(placements)](WindowLayer& layer) {
    layer.placer().apply_window_placements(placements);
  });
}

void set_window_corner_radius(kit::App& app, const kit::Window& window, double radius) {
  // Resolved now, so the posted task carries a plain id rather than a reference to a window that
  // may be gone by then.
  const auto id = native_handle(app, window);
  if (!id) return;
  window_log()->debug("floating window {:#x}: Rounded({:.1f})", *id, radius);
  detail::post_to_layer(app, [id = *id, radius](WindowLayer& layer) {
    layer.placer().watch_window_events();
    layer.placer().apply_rounded_region(id, radius);
  });
}

void place_window_at(kit::App& app, const kit::Window& window, float width, float height,
                     double radius, WindowAnchor anchor) {
  const auto id = native_handle(app, window);
  if (!id) return;
  detail::post_to_layer(app, [id = *id, width, height, radius, anchor](WindowLayer& layer) {
    layer.placer().position_window(id, width, height, radius, anchor);
  });
}

void forget_window_links(kit::App& app, NativeId id) {
  if (WindowLayer* layer = window_layer(app)) layer->placer().forget_window_links(id);
}

void arm_window_drag(kit::App& app, const kit::Window& window) {
  const auto id = native_handle(app, window);
  if (!id) return;
  if (app.quitting()) return;
  // No null check is needed: native_handle() yields an id only when the layer exists.
  window_layer(app)->drag().arm(*id);
}

kit::Receiver<std::size_t> open_native_menu(kit::App& app, std::vector<NativeMenuEntry> entries) {
  WindowLayer* layer = window_layer(app);
  if (!layer || app.quitting()) {
    // No menu can be shown: the receiver sees the channel closed at once.
    auto [sender, receiver] = kit::make_channel<std::size_t>(app.executor());
    // The sender is destroyed on return, which closes the channel. The explicit move is needed
    // because a structured binding is not moved implicitly.
    return std::move(receiver);
  }
  return layer->menu().open(app.executor(), std::move(entries));
}

}  // namespace orvix_linux::window
