/*
 * Gathers what one bubble shows and hands it to render_bubble, taking the member from the widget
 * through a weak handle. Hovering is kept in the bubble itself, while the other gestures come from
 * a hook.
 */
#include "apps/desktop/src/windows/widget/bubbles/bubble_window.h"

#include "apps/desktop/src/windows/widget/bubbles/bubble_content.h"
#include "apps/desktop/src/windows/widget/capsule/capsule_summary.h"
#include "apps/desktop/src/windows/widget/capsule/widget_parts.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::widget {

kit::Element Bubble::render(kit::Window& window, kit::Context<Bubble>& cx) {
  kit::App& app = cx.app();
  widget::BubbleInput input{
      .kind = key, .call = call, .hovered = hovered, .size = window.viewport_size()};
  // With the widget gone the member stays none, and the bubble still renders.
  if (auto owner = widget.upgrade()) {
    input.member = widget::member_for_widget(app.read(*owner), key, app);
  }
  const kit::WeakEntity<Bubble> self = cx.weak_entity();
  input.handlers.set_hovered = [self](kit::App& a, bool over) {
    a.update_weak(self, [over](Bubble& b, kit::Context<Bubble>& bcx) {
      // Only a real change notifies, so repeated reports of the same state cause no render.
      if (b.hovered == over) return;
      b.hovered = over;
      bcx.notify();
    });
  };
  if (auto& fill = widget::capsule_hooks(app).bubble_handlers) fill(input.handlers, key, widget);
  return widget::render_bubble(input, app);
}

}  // namespace orvix_desktop::widget
