// Finding an open window by its root view, so that a second "open" brings the one already open
// forward instead of opening another.
//
//   if (auto open = kit::raise_window<Settings>(app)) {
//     app.update(*open, [](Settings& view, kit::Context<Settings>& cx) { ... });
//     return;
//   }
//
// Main thread.
#pragma once

#include <optional>

#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"

namespace kit {

// Brings forward the first open window whose root view is a V that `matches` (called with the
// view, read-only) accepts, and gives that view; none when no such window is open. A window that
// is closing is passed over.
template <class V, class Matches>
std::optional<Entity<V>> raise_window(App& app, Matches&& matches) {
  for (const AnyWindowHandle& handle : app.windows()) {
    if (!handle.is<V>()) continue;
    Window* window = app.window(handle.id());
    if (window == nullptr || window->closing()) continue;
    const std::optional<Entity<V>> view = window->root().entity.template downcast<V>();
    if (!view || !matches(app.read(*view))) continue;
    window->activate();
    return view;
  }
  return std::nullopt;
}

// The same for any window whose root view is a V.
template <class V>
std::optional<Entity<V>> raise_window(App& app) {
  return raise_window<V>(app, [](const V&) { return true; });
}

}  // namespace kit
