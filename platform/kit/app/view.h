// Views: entities that render an element tree. A view type V has
//   kit::Element render(kit::Window& window, kit::Context<V>& cx);
// A notify of any entity the window read while rendering marks the window dirty; it renders
// again at its next frame.
#pragma once

#include <functional>

#include "platform/kit/app/app.h"
#include "platform/kit/elements/element.h"

namespace kit {

class Window;

struct AnyView {
  AnyEntity entity;
  std::function<Element(Window&, App&)> render;
};

template <class V>
AnyView make_view(const Entity<V>& entity) {
  return AnyView{AnyEntity(entity), [entity](Window& window, App& app) {
                   return app.update(
                       entity, [&](V& view, Context<V>& cx) { return view.render(window, cx); });
                 }};
}

}  // namespace kit
