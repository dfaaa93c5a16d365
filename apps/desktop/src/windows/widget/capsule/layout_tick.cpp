/*
 * Repeats a one-second step that lays the faces out again and renders only when the result changed
 * or an open card calls for it.
 */
#include "apps/desktop/src/windows/widget/capsule/layout_tick.h"

#include <optional>

#include "apps/desktop/src/windows/widget/capsule/capsule_summary.h"
#include "apps/desktop/src/windows/widget/capsule/widget_loop.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::widget {

using Kind = HoveredControl::Kind;

kit::Task<void> tick_capsule_layout(kit::App& app, kit::WeakEntity<Capsule> widget) {
  co_await repeat_widget_update(
      app, std::move(widget), std::chrono::seconds(1),
      [](Capsule& capsule, kit::Context<Capsule>& cx) {
        // Runs on every tick, whatever is open, since a face can expire by time alone; it does not
        // notify, so this step must.
        const bool changed = layout_capsule_members(capsule, cx.app());
        const std::optional<Kind> open =
            capsule.hovered_control ? std::optional(capsule.hovered_control->kind) : std::nullopt;
        if (changed || open == Kind::More || open == Kind::Member || open == Kind::Recording) {
          cx.notify();
        }
        return false;
      });
}

}  // namespace orvix_desktop::widget
