/*
 * Builds the widget's starting state and applies hover changes to it, leaving the decision to the
 * overload that works on plain values.
 */
#include "apps/desktop/src/windows/widget/capsule/capsule.h"

#include "apps/desktop/src/windows/widget/capsule/widget_parts.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::widget {

Capsule make_capsule(kit::Entity<call::Call> call, float window_width, float window_height) {
  Capsule capsule{.call = std::move(call)};
  // Offsets run from the top-left corner, y downward, so a 300 by 80 window gives (300, 80), its
  // bottom-right corner.
  capsule.anchor_offsets = {window_width, window_height};
  capsule.sent_layout = {window_width, window_height, window_width, window_height};
  return capsule;
}

void set_capsule_hover(Capsule& capsule, std::optional<HoveredControl> value,
                       kit::Context<Capsule>& cx) {
  capsule.tile_hover_task = {};
  const widget::HoverChange change = widget::set_capsule_hover(
      capsule.hovered_control, std::move(value), capsule.hover_hint_task.valid());
  if (change.notify) cx.notify();
  if (change.start_hint_task) {
    // With no hook set the slot stays empty, and the next hover asks again.
    if (auto& watch = capsule_hooks(cx.app()).watch_hover) {
      capsule.hover_hint_task = cx.app().spawn(watch(cx.app(), cx.weak_entity()));
    }
  }
}

}  // namespace orvix_desktop::widget
