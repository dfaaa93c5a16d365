/*
 * Turns the gestures on a bubble window into calls on the widget that owns it. Every handler
 * captures a copy of the bubble's key and a weak handle of the widget, so a handler kept by a
 * window does not keep the widget alive.
 */
#include "apps/desktop/src/windows/widget/bubbles/bubble_wiring.h"

#include "apps/desktop/src/windows/widget/bubbles/bubble_content.h"
#include "apps/desktop/src/windows/widget/bubbles/bubble_gestures_capsule.h"
#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "apps/desktop/src/windows/widget/capsule/widget_parts.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::widget {
namespace {

using Weak = kit::WeakEntity<Capsule>;

void fill_bubble_handlers(widget::BubbleHandlers& h, const BubbleKey& key, Weak weak) {
  // The weak handle itself is passed on here, with the window, while the other three handlers
  // enter an update of the widget first.
  h.press = [weak, key](kit::App& app, kit::Window& window) {
    start_bubble_drag(window, app, weak, key);
  };
  h.toggle_size = [weak, key](kit::App& app) {
    app.update_weak(weak,
                    [&](Capsule& c, kit::Context<Capsule>& cx) { toggle_bubble_size(c, key, cx); });
  };
  h.scale = [weak, key](kit::App& app, float factor) {
    app.update_weak(
        weak, [&](Capsule& c, kit::Context<Capsule>& cx) { resize_bubble(c, key, factor, cx); });
  };
  h.dismiss = [weak, key](kit::App& app) {
    app.update_weak(weak,
                    [&](Capsule& c, kit::Context<Capsule>& cx) { dismiss_bubble(c, key, cx); });
  };
}

}  // namespace

// Stores a pointer to a plain function, so wiring the same application twice just sets the same
// hook again.
void wire_capsule(kit::App& app) { capsule_hooks(app).bubble_handlers = &fill_bubble_handlers; }

}  // namespace orvix_desktop::widget
