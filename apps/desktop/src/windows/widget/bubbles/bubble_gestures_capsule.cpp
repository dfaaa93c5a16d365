/*
 * Applies bubble gestures to the widget's state: it looks up the bubble's window or size entry by
 * key, lets the pure functions of bubble_gestures.h decide, then stores the result and notifies. A
 * drag starts in start_bubble_drag, which marks the bubble as dragged and puts the follow task in
 * the widget's drag slot. Each tick of that task gathers a fresh look at the windows and the mouse
 * buttons, and the last one clears the mark, records docking and places the window. A key with no
 * entry makes a toggle or a resize do nothing.
 */
#include "apps/desktop/src/windows/widget/bubbles/bubble_gestures_capsule.h"

#include <optional>
#include <utility>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/windows/widget/bubbles/bubble_gestures.h"
#include "apps/desktop/src/windows/widget/capsule/capsule_summary.h"
#include "apps/desktop/src/windows/widget/capsule/widget_loop.h"
#include "apps/desktop/src/windows/widget/docking/drag_task.h"
#include "platform/kit/app/app.h"
#include "platform/linux/window/display_queries.h"
#include "platform/linux/window/window_layer.h"

namespace orvix_desktop::widget {

namespace lw = orvix_linux::window;

namespace {

std::optional<NativeId> bubble_native(const Capsule& capsule, const BubbleKey& key) {
  // The result is none both for a bubble that is not open and for one recorded without a native
  // handle.
  const auto it = capsule.open_bubbles.find(key);
  if (it == capsule.open_bubbles.end()) return std::nullopt;
  return it->second.native;
}

// One tick of a bubble's drag as an update of the widget; true when it is over.
bool follow_step(Capsule& capsule, widget::BubbleDrag& drag, kit::Context<Capsule>& cx) {
  kit::App& app = cx.app();
  lw::WindowLayer* layer = lw::window_layer(app);
  const std::optional<NativeId> bubble = bubble_native(capsule, drag.key);
  widget::BubbleLook look;
  // Without a layer or a bubble window the look keeps its empty bounds, which the tick takes as
  // the bubble being gone, so the follow task ends.
  if (layer && bubble) {
    lw::NativeWindows& native = layer->native();
    look.bounds = lw::window_logical_bounds(native, *bubble);
    look.buttons_down = native.any_button_down();
    look.work = lw::window_display_work_area(native, *bubble);
    const WidgetSummary summary = widget_state_summary(capsule, app);
    look.drop_distance =
        widget::drop_onto_widget_distance(summary.caption.kind != Caption::Kind::Off);
    // A tucked widget offers no strip, so a bubble dropped near it cannot dock.
    if (!capsule.tucked_edge && capsule.window) {
      const Point anchor = widget::widget_anchor(capsule.anchor_known, capsule.anchor,
                                                 lw::window_logical_bounds(native, *capsule.window),
                                                 capsule.anchor_offsets);
      look.widget_strip =
          widget::widget_strip(anchor, capsule.column, widget_length(summary, capsule.column));
    }
  }
  const widget::BubbleDragTick tick =
      widget::follow_bubble_drag_tick(drag, capsule.over_widget, look);
  if (!tick.done) {
    capsule.over_widget = tick.over;
    if (tick.render) cx.notify();
    return false;
  }
  // place_bubbles passes over the dragged bubble, so the mark must go before the widget can lay it
  // out again.
  capsule.dragged_bubble.reset();
  capsule.over_widget = false;
  if (tick.docked) {
    if (auto it = capsule.bubble_sizes.find(drag.key); it != capsule.bubble_sizes.end()) {
      // The old docked flag is read before the next line overwrites it: the height is taken over
      // only by a bubble leaving the row, while one that already stood alone keeps its stored
      // size.
      if (tick.size_if_was_docked && it->second.docked) it->second.size = *tick.size_if_was_docked;
      it->second.docked = *tick.docked;
    }
  }
  if (tick.place && bubble) {
    lw::place_windows(app, {{.hwnd = *bubble,
                             .x = tick.place->x,
                             .y = tick.place->y,
                             .w = tick.place->w,
                             .h = tick.place->h}});
  }
  cx.notify();
  return true;
}

}  // namespace

void start_bubble_drag(kit::Window& bubble_window, kit::App& app, kit::WeakEntity<Capsule> widget,
                       const BubbleKey& key) {
  // The window's own drag is armed outside the widget's update, so this step does not depend on
  // the widget still being there or on the bubble being found.
  lw::arm_window_drag(app, bubble_window);
  app.update_weak(widget, [&](Capsule& capsule, kit::Context<Capsule>& cx) {
    const std::optional<NativeId> bubble = bubble_native(capsule, key);
    lw::WindowLayer* layer = lw::window_layer(app);
    if (!bubble || !layer) return;
    const Rect start = lw::window_logical_bounds(layer->native(), *bubble);
    // The earlier drag is ended first, and only then are the mark and the slot filled for the new
    // one.
    end_widget_drag(capsule, cx);
    capsule.dragged_bubble = key;
    capsule.drag_task = app.spawn(follow_bubble_drag(app, widget, key, start));
  });
}

kit::Task<void> follow_bubble_drag(kit::App& app, kit::WeakEntity<Capsule> widget, BubbleKey key,
                                   Rect start) {
  // The drag lives in the coroutine's frame, which carries the moved flag from tick to tick. The
  // lambda below may hold it by reference because the frame stays suspended until the awaited loop
  // ends. The key and the widget handle come by value for the same reason: the caller's copies may
  // be gone by the next tick.
  widget::BubbleDrag drag{std::move(key), start};
  co_await repeat_widget_update(
      app, std::move(widget), widget::kBubbleDragTick,
      [&](Capsule& capsule, kit::Context<Capsule>& cx) { return follow_step(capsule, drag, cx); });
}

void toggle_bubble_size(Capsule& capsule, const BubbleKey& key, kit::Context<Capsule>& cx) {
  const auto it = capsule.bubble_sizes.find(key);
  if (it == capsule.bubble_sizes.end()) return;
  it->second.size = widget::toggled_bubble_size(key, it->second.size);
  cx.notify();
}

void resize_bubble(Capsule& capsule, const BubbleKey& key, double factor,
                   kit::Context<Capsule>& cx) {
  const auto it = capsule.bubble_sizes.find(key);
  if (it == capsule.bubble_sizes.end()) return;
  const float size = widget::resized_bubble_size(key, it->second.size, factor);
  // At a limit the clamp returns the same size, as when a member's bubble at 340 is scaled up
  // again; returning here spares a render for each such event.
  if (size == it->second.size) return;
  it->second.size = size;
  cx.notify();
}

void dismiss_bubble(Capsule& capsule, const BubbleKey& key, kit::Context<Capsule>& cx) {
  kit::App& app = cx.app();
  // The pure function has already changed the hidden set and the speaker when it returns, so
  // Hidden needs no further step; the other two results are carried out through the call.
  switch (widget::dismiss_bubble(key, capsule.members.hidden_bubbles, capsule.members.followed)) {
    case widget::BubbleDismiss::Hidden:
      break;
    case widget::BubbleDismiss::CameraOff:
      app.update(capsule.call,
                 [](call::Call& c, kit::Context<call::Call>& ccx) { call::toggle_camera(c, ccx); });
      break;
    case widget::BubbleDismiss::ScreenOff:
      app.update(capsule.call, [](call::Call& c, kit::Context<call::Call>& ccx) {
        call::toggle_screen_share(c, ccx);
      });
      break;
  }
  // Runs after every outcome, so the members are laid out from the state the dismissal left.
  layout_capsule_members(capsule, app);
  cx.notify();
}

}  // namespace orvix_desktop::widget
