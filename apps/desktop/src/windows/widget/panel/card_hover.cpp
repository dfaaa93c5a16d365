/*
 * Runs the timed side of the widget's hover cards: closing an open card and opening a member's
 * card after a wait. The watch repeatedly measures pointer and buttons and lets `keep_hover_card`
 * decide, while the wait ends by setting the hovered control. They use separate task slots on the
 * capsule, and closing a card also clears the wait's slot.
 */
#include "apps/desktop/src/windows/widget/panel/card_hover.h"

#include <optional>
#include <utility>

#include "apps/desktop/src/windows/widget/capsule/hover_timing.h"
#include "platform/kit/app/app.h"
#include "platform/linux/window/window_layer.h"

namespace orvix_desktop::widget {

namespace lw = orvix_linux::window;

namespace {

// Whether the pointer is over the widget window; one that cannot be measured counts as over.
bool pointer_inside(const Capsule& capsule, lw::NativeWindows& native) {
  // Each failed measurement answers true, so a card is not closed for lack of data. The right and
  // bottom bounds are exclusive: with a client area from 100 to 300, x = 299 is inside and x = 300
  // is not.
  if (!capsule.window) return true;
  const std::optional<lw::PixelRect> client = native.client_rect(*capsule.window);
  const std::optional<lw::PixelPoint> pointer = native.cursor_position();
  if (!client || !pointer) return true;
  return pointer->x >= client->left && pointer->x < client->right && pointer->y >= client->top &&
         pointer->y < client->bottom;
}

}  // namespace

kit::Task<void> watch_capsule_hover(kit::App& app, kit::WeakEntity<Capsule> widget) {
  // One check of the watch: true when it is finished, false to go on, and empty when the widget or
  // its window can't be found.
  auto step = [&app, widget](std::chrono::nanoseconds& outside) -> std::optional<bool> {
    lw::WindowLayer* layer = lw::window_layer(app);
    std::optional<bool> done;
    app.update_weak(widget, [&](Capsule& capsule, kit::Context<Capsule>& cx) {
      if (!capsule.window_id || !app.window(*capsule.window_id)) return;  // window not found
      // Without a window layer the pointer counts as inside and no button as pressed.
      const bool inside = !layer || pointer_inside(capsule, layer->native());
      const bool buttons = layer && layer->native().any_button_down();
      switch (widget::keep_hover_card(capsule.hovered_control, inside, buttons, outside)) {
        case widget::HoverCard::Done:
          done = true;
          return;
        case widget::HoverCard::KeepOpen:
          done = false;
          return;
        case widget::HoverCard::Close:
          // Dropping the pending wait too keeps a member's card from opening just after this
          // close.
          capsule.tile_hover_task = {};
          capsule.hovered_control.reset();
          cx.notify();
          done = true;
          return;
      }
    });
    return done;
  };
  auto finish = [&app, widget] {
    app.update_weak(widget,
                    [](Capsule& capsule, kit::Context<Capsule>&) { capsule.hover_hint_task = {}; });
  };
  kit::Task<void> watch = widget::watch_hover(app.executor(), std::move(step), std::move(finish));
  co_await watch;
}

void wait_to_open_member_card(Capsule& capsule, std::string identity, kit::Context<Capsule>& cx) {
  kit::App& app = cx.app();
  kit::WeakEntity<Capsule> weak = cx.weak_entity();
  // The identity is copied into the callback because the wait outlasts this call.
  auto open = [&app, weak, identity = std::move(identity)] {
    app.update_weak(weak, [&](Capsule& c, kit::Context<Capsule>& wcx) {
      set_capsule_hover(c, HoveredControl::member(identity), wcx);
    });
  };
  capsule.tile_hover_task = app.spawn(widget::delay_member_hover(app.executor(), std::move(open)));
}

}  // namespace orvix_desktop::widget
