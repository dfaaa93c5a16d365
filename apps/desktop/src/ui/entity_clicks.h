// The presses that run an update of an entity while it still exists, and those that run a step
// on the app: each holds its step by value and runs it once per click. Main thread.
//
// Usage:
//   button.on_click(ui::update_on_click(cx.weak_entity(), [](Home& home, kit::Context<Home>& cx) {
//     home.side_tab = SideTab::History;
//     cx.notify();
//   }));
#pragma once

#include <utility>

#include "platform/kit/app/app.h"
#include "platform/kit/app/entity.h"
#include "platform/kit/elements/interactivity.h"

namespace orvix_desktop::ui {

// Runs `step(entity, cx)` as an update of the entity; a press after the entity has gone does
// nothing.
template <class T, class F>
[[nodiscard]] kit::MouseListener<kit::ClickEvent> update_on_click(kit::WeakEntity<T> weak, F step) {
  return [weak = std::move(weak), step = std::move(step)](const kit::ClickEvent&, kit::Window&,
                                                          kit::App& app) {
    (void)app.update_weak(weak, step);
  };
}

// Runs `step(app)`.
template <class F>
[[nodiscard]] kit::MouseListener<kit::ClickEvent> app_on_click(F step) {
  return
      [step = std::move(step)](const kit::ClickEvent&, kit::Window&, kit::App& app) { step(app); };
}

}  // namespace orvix_desktop::ui
