/*
 * Carries out the widget's state changes that reach past its own fields: placing the outline
 * window, changing the hovered control and starting or ending a drag. The helpers in the widget
 * namespace decide what should happen; the code here hands them the state, stores what they
 * changed and acts on the answer. Ending a drag also runs the outline sync, and starting one first
 * ends the one before.
 */
#include "apps/desktop/src/widget/capsule/capsule.h"

#include "apps/desktop/src/widget/capsule/widget_parts.h"
#include "apps/desktop/src/widget/docking/outline_window.h"
#include "platform/kit/app.h"
#include "platform/kit/window.h"
#include "platform/linux/window/display_queries.h"
#include "platform/linux/window/window_layer.h"

namespace orvix_desktop::capsule {

namespace lw = orvix_linux::window;

// Both fields start from the opening size: 300 by 80 gives offsets {300, 80} and a sent layout of
// {300, 80, 300, 80}.
Capsule make_capsule(kit::Entity<call::Call> call, float window_width, float window_height) {
  Capsule capsule{.call = std::move(call)};
  capsule.anchor_offsets = {window_width, window_height};
  capsule.sent_layout = {window_width, window_height, window_width, window_height};
  return capsule;
}

void sync_capsule_window(Capsule& capsule, kit::Context<Capsule>& cx) {
  // sync_outline works on a copy. Its opening, shown and sent values are stored back before the
  // step is acted on, so that no early return below loses them.
  widget::OutlineState state{.has_window = capsule.outline_window.has_value(),
                             .opening = capsule.outline_opening,
                             .rect = capsule.outline_rect,
                             .shown = capsule.outline_shown,
                             .sent = capsule.outline_sent};
  const widget::OutlineStep step = widget::sync_outline(state);
  capsule.outline_opening = state.opening;
  capsule.outline_shown = state.shown;
  capsule.outline_sent = state.sent;
  switch (step.kind) {
    case widget::OutlineStep::Kind::Nothing:
      return;
    case widget::OutlineStep::Kind::Open: {
      kit::WeakEntity<Capsule> weak = cx.weak_entity();
      // The opening is deferred out of this update, and the closure holds a weak handle so that a
      // queued opening does not keep the widget alive.
      cx.app().defer([weak](kit::App& app) { open_outline_window(app, weak); });
      return;
    }
    case widget::OutlineStep::Kind::Place:
    case widget::OutlineStep::Kind::Hide:
      if (!capsule.outline_window || !capsule.outline_window->native) return;
      // One call serves both steps: Hide sends the step's rect and radius too, with the hidden
      // flag set.
      lw::place_windows(cx.app(), {{.radius = step.radius,
                                    .hwnd = *capsule.outline_window->native,
                                    .x = step.rect.x,
                                    .y = step.rect.y,
                                    .w = step.rect.w,
                                    .h = step.rect.h,
                                    .hidden = step.kind == widget::OutlineStep::Kind::Hide}});
      return;
  }
}

void set_capsule_hover(Capsule& capsule, std::optional<HoveredControl> value,
                       kit::Context<Capsule>& cx) {
  // Every hover change drops the wait for a member card, so a delayed card cannot replace a newer
  // choice.
  capsule.tile_hover_task = {};
  // The last argument says whether a hint task is already held, which lets the rule avoid asking
  // for a second watch.
  const widget::HoverChange change = widget::set_capsule_hover(
      capsule.hovered_control, std::move(value), capsule.hover_hint_task.valid());
  if (change.notify) cx.notify();
  if (change.start_hint_task) {
    if (auto& watch = capsule_hooks(cx.app()).watch_hover) {
      capsule.hover_hint_task = cx.app().spawn(watch(cx.app(), cx.weak_entity()));
    }
  }
}

void start_widget_drag(Capsule& capsule, kit::Window& window, kit::Context<Capsule>& cx) {
  kit::App& app = cx.app();
  // Arming comes before the layer check, so it happens even when the return below leaves the drag
  // task out.
  lw::arm_window_drag(app, window);
  end_widget_drag(capsule, cx);
  lw::WindowLayer* layer = lw::window_layer(app);
  if (!layer) return;
  const auto [x, y] = lw::cursor_position_logical(layer->native());
  if (auto& track = capsule_hooks(app).track_widget_drag) {
    capsule.drag_task = app.spawn(track(app, cx.weak_entity(), Point{x, y}));
  }
}

void end_widget_drag(Capsule& capsule, kit::Context<Capsule>& cx) {
  capsule.drag_task = {};
  // Both values are read before they are cleared; the widget repaints only if a bubble was being
  // dragged or something was over it.
  const bool bubble_drag = capsule.dragged_bubble.has_value();
  const bool was_over = capsule.over_widget;
  capsule.dragged_bubble.reset();
  capsule.over_widget = false;
  if (bubble_drag || was_over) cx.notify();
  // The rect must be cleared before the sync, which reads it to decide what becomes of the
  // outline.
  capsule.outline_rect.reset();
  sync_capsule_window(capsule, cx);
}

}  // namespace orvix_desktop::capsule
