/*
 * Connects the widget's view to its gestures. wire_capsule stores functions in the App's hooks,
 * and widget_view_of later calls fill_widget_handlers to put closures into the view it builds. The
 * closures share state kept on the widget: tile_press links a face's press, moves and click, and
 * press_became_hold tells the mic's click what its press turned into. The layout tick and the
 * release subscription are set up separately for each widget by start_capsule_tasks.
 */
#include "apps/desktop/src/widget/capsule_wiring.h"

#include "apps/desktop/src/call/call_commands.h"
#include "apps/desktop/src/widget/bubble_gestures_capsule.h"
#include "apps/desktop/src/widget/capsule.h"
#include "apps/desktop/src/widget/capsule_hooks.h"
#include "apps/desktop/src/widget/capsule_widget_view.h"
#include "apps/desktop/src/widget/drag_task.h"
#include "apps/desktop/src/widget/listeners_press.h"
#include "apps/desktop/src/widget/menu_task.h"
#include "apps/desktop/src/widget/release_capsule.h"
#include "apps/desktop/src/widget/tasks_capsule.h"
#include "platform/kit/app.h"
#include "platform/kit/window.h"

namespace orvix_desktop::capsule {
namespace {

using Weak = kit::WeakEntity<Capsule>;

// Runs `fn` as an update of the widget while it lives.
template <class F>
void with_widget(kit::App& app, const Weak& weak, F&& fn) {
  app.update_weak(weak, std::forward<F>(fn));
}

void fill_widget_handlers(widget::WidgetHandlers& h, Weak weak) {
  h.press_face = [weak](const kit::MouseDownEvent& e, kit::Window&, kit::App& app) {
    with_widget(app, weak, [&](Capsule& c, kit::Context<Capsule>&) {
      // Only notes the press; the later move or click handler settles whether it becomes a drag or
      // a click.
      widget::press_member_tile(c.tile_press, {e.position.x, e.position.y});
    });
  };
  h.move_pressed_face = [weak](const kit::MouseMoveEvent& e, kit::Window& w, kit::App& app) {
    with_widget(app, weak, [&](Capsule& c, kit::Context<Capsule>& cx) {
      // The button state comes from the move event itself, so a move with the left button up is
      // never passed on as held, even if a press was noted before.
      const bool held = e.pressed_button == kit::MouseButton::Left;
      if (widget::move_over_member_tile(c.tile_press, {e.position.x, e.position.y}, held)) {
        start_widget_drag(c, w, cx);
      }
    });
  };
  h.click_face = [weak](kit::App& app, kit::Window&, const kit::Entity<call::Member>& member) {
    with_widget(app, weak, [&](Capsule& c, kit::Context<Capsule>& cx) {
      // tile_press has to accept the click first, so a press that the move handler has already
      // turned into a drag can be told from a plain click.
      if (widget::click_member_tile(c.tile_press)) toggle_member_bubble(c, member, cx);
    });
  };
  h.hover_face = [weak](kit::App& app, const std::string& identity, bool entered) {
    with_widget(app, weak, [&](Capsule& c, kit::Context<Capsule>& cx) {
      if (!entered) {
        // Leaving a face cancels only the wait. A card that is already open stays, and
        // watch_capsule_hover decides when it closes.
        c.tile_hover_task = {};
      } else if (widget::face_hover_waits(c.hovered_control)) {
        wait_to_open_member_card(c, identity, cx);
      }
    });
  };
  h.press_mic = [weak](kit::App& app) {
    with_widget(app, weak, [&](Capsule& c, kit::Context<Capsule>& cx) {
      // Cleared at each press, before a hold can set it, so that click_mic judges this press and
      // not an earlier one.
      c.press_became_hold = false;
      const call::Call& call = app.read(c.call);
      // A call without a host has no settings to read, and hold-to-talk then counts as off.
      const bool hold = call.host ? call.host->call_settings(app).hold_to_talk : false;
      if (widget::mic_press_starts_hold(hold, !call.mic_on)) start_mic_hold(c, cx);
    });
  };
  h.click_mic = [weak](kit::App& app) {
    with_widget(app, weak, [&](Capsule& c, kit::Context<Capsule>&) {
      if (!widget::mic_click_toggles(c.press_became_hold)) return;
      // Dropping the task before the toggle keeps a hold that has not begun yet from acting on the
      // microphone after this click.
      c.mic_hold_task = {};
      app.update(c.call, [](call::Call& call, kit::Context<call::Call>& ccx) {
        call::toggle_mute(call, ccx);
      });
    });
  };
}

// The key is copied into each closure, so the handlers do not depend on the caller's key. The
// press passes the weak handle on to start_bubble_drag, while the others enter the widget here and
// do nothing once it is gone.
void fill_bubble_handlers(widget::BubbleHandlers& h, const BubbleKey& key, Weak weak) {
  h.press = [weak, key](kit::App& app, kit::Window& window) {
    start_bubble_drag(window, app, weak, key);
  };
  h.toggle_size = [weak, key](kit::App& app) {
    with_widget(app, weak,
                [&](Capsule& c, kit::Context<Capsule>& cx) { toggle_bubble_size(c, key, cx); });
  };
  h.scale = [weak, key](kit::App& app, float factor) {
    with_widget(app, weak,
                [&](Capsule& c, kit::Context<Capsule>& cx) { resize_bubble(c, key, factor, cx); });
  };
  h.dismiss = [weak, key](kit::App& app) {
    with_widget(app, weak,
                [&](Capsule& c, kit::Context<Capsule>& cx) { dismiss_bubble(c, key, cx); });
  };
}

void start_capsule_tasks(kit::App& app, const kit::Entity<Capsule>& widget) {
  // Detached because no field keeps this task; the tick ends itself when its weak handle no longer
  // finds the widget.
  app.spawn(tick_capsule_layout(app, widget.downgrade())).detach();
  kit::Subscription release =
      app.on_release(widget, std::function<void(Capsule&, kit::App&)>(&on_capsule_released));
  // Kept by the widget: the hook runs before the widget's fields go.
  app.update(widget, [&](Capsule& c, kit::Context<Capsule>&) {
    c.observers.push_back(std::move(release));
  });
}

}  // namespace

void wire_capsule(kit::App& app) {
  CapsuleHooks& hooks = capsule_hooks(app);
  hooks.track_widget_drag = &track_widget_drag;
  hooks.watch_hover = &watch_capsule_hover;
  hooks.open_widget_menu = &open_capsule_menu;
  hooks.start_tasks = &start_capsule_tasks;
  // widget_view_of looks for this hook each time it builds a view, so a view built before this
  // line has run lacks the press, hover and mic handlers.
  hooks.widget_handlers = &fill_widget_handlers;
  hooks.bubble_handlers = &fill_bubble_handlers;
}

}  // namespace orvix_desktop::capsule
