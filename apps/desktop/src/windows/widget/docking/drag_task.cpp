/*
 * Runs a widget drag from press to release. start_widget_drag ends any earlier drag and spawns the
 * task, which repeats capsule_drag_step with one track kept for the whole drag. A step reads the
 * cursor and buttons, lets the drag rules decide, and then applies the result to the capsule:
 * first the outline, then, on a drop, the new placement. The zone is worked out through a
 * callback, so displays and the widget summary are queried just on ticks that need them.
 */
#include "apps/desktop/src/windows/widget/docking/drag_task.h"

#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/windows/widget/capsule/capsule_summary.h"
#include "apps/desktop/src/windows/widget/capsule/widget_loop.h"
#include "apps/desktop/src/windows/widget/capsule/widget_parts.h"
#include "apps/desktop/src/windows/widget/docking/drag_displays.h"
#include "apps/desktop/src/windows/widget/docking/outline_window.h"
#include "platform/kit/app/app.h"
#include "platform/linux/window/display_queries.h"
#include "platform/linux/window/window_layer.h"

namespace orvix_desktop::widget {

namespace lw = orvix_linux::window;

namespace {

// Where the widget would land if it were dropped now; none leaves it where the move put it.
std::optional<widget::Zone> zone_now(const Capsule& capsule, lw::NativeWindows& native,
                                     const widget::DragTrack& track, Point cursor, kit::App& app) {
  // Without a native window or a display there is nothing to measure against, so a release then
  // docks nowhere.
  if (!capsule.window) return std::nullopt;
  const std::optional<widget::DragDisplay> display =
      widget::drag_display(native, *capsule.window, cursor);
  if (!display) return std::nullopt;
  const WidgetSummary summary = widget_state_summary(capsule, app);
  // Both lengths are passed because a drop can change the layout: the current one describes the
  // body as it is, the other the body as it would land.
  widget::DragScene scene{.cursor = cursor,
                          .track = &track,
                          .work = display->work,
                          .frame = display->frame,
                          .column = capsule.column,
                          .tucked = capsule.tucked_edge.has_value(),
                          .pill_length = widget_length(summary, false),
                          .column_length = widget_length(summary, true),
                          .faces = static_cast<int>(summary.faces.size()),
                          .display_at = widget::display_probe(native)};
  scene.anchor = widget::widget_anchor(capsule.anchor_known, capsule.anchor,
                                       lw::window_logical_bounds(native, *capsule.window),
                                       capsule.anchor_offsets);
  return widget::drop_zone(scene);
}

}  // namespace

bool capsule_drag_step(Capsule& capsule, widget::DragTrack& track, kit::Context<Capsule>& cx) {
  kit::App& app = cx.app();
  lw::WindowLayer* layer = lw::window_layer(app);
  // Without a window layer the cursor can't be read, so the drag is reported as over.
  if (!layer) return true;
  lw::NativeWindows& native = layer->native();
  const auto [x, y] = lw::cursor_position_logical(native);
  const Point cursor{x, y};
  // The callback captures locals by reference, which holds because capsule_drag_tick calls it
  // before returning and doesn't store it.
  const widget::DragTick tick =
      widget::capsule_drag_tick(track, cursor, native.any_button_down(),
                                [&] { return zone_now(capsule, native, track, cursor, app); });
  // The rectangle must be stored before the sync, which reads it from the capsule. A tick that
  // doesn't set the outline leaves the window as it is.
  if (tick.set_outline) {
    capsule.outline_rect = tick.outline;
    sync_capsule_window(capsule, cx);
  }
  if (!tick.done) return false;
  if (tick.dropped) {
    logging::logger(logging::Target::Widget)
        ->debug("widget dropped at an edge zone={}", widget::zone_debug(*tick.dropped));
    capsule.hovered_control.reset();
    // The rules work on a plain WidgetDock, so the four placement fields are copied out, changed
    // and copied back. A field added to WidgetDock has to be added on both sides.
    widget::WidgetDock dock{.column = capsule.column,
                            .tucked_edge = capsule.tucked_edge,
                            .free_position = capsule.free_position,
                            .pending_move = capsule.pending_move};
    widget::dock_widget(dock, *tick.dropped);
    capsule.column = dock.column;
    capsule.tucked_edge = dock.tucked_edge;
    capsule.free_position = dock.free_position;
    capsule.pending_move = dock.pending_move;
  }
  cx.notify();
  return true;
}

kit::Task<void> track_widget_drag(kit::App& app, kit::WeakEntity<Capsule> widget, Point origin) {
  // The track lives in the coroutine's frame, which the co_await keeps alive, so the lambda can
  // hold it by reference across ticks.
  widget::DragTrack track = widget::DragTrack::starting_at(origin);
  co_await repeat_widget_update(app, std::move(widget), widget::kDragTick,
                                [&](Capsule& capsule, kit::Context<Capsule>& cx) {
                                  return capsule_drag_step(capsule, track, cx);
                                });
}

void start_widget_drag(Capsule& capsule, kit::Window& window, kit::Context<Capsule>& cx) {
  kit::App& app = cx.app();
  lw::arm_window_drag(app, window);
  // Must come before the spawn: it clears the drag slot and would otherwise drop the new task.
  end_widget_drag(capsule, cx);
  lw::WindowLayer* layer = lw::window_layer(app);
  if (!layer) return;
  const auto [x, y] = lw::cursor_position_logical(layer->native());
  // With no hook installed, the window is still handed to the pointer, but no task follows it and
  // no docking takes place.
  if (auto& track = capsule_hooks(app).track_widget_drag) {
    capsule.drag_task = app.spawn(track(app, cx.weak_entity(), Point{x, y}));
  }
}

void end_widget_drag(Capsule& capsule, kit::Context<Capsule>& cx) {
  capsule.drag_task = {};
  // Both flags are read before they are reset, so a redraw is requested just when one of them
  // really changes.
  const bool bubble_drag = capsule.dragged_bubble.has_value();
  const bool was_over = capsule.over_widget;
  capsule.dragged_bubble.reset();
  capsule.over_widget = false;
  if (bubble_drag || was_over) cx.notify();
  capsule.outline_rect.reset();
  sync_capsule_window(capsule, cx);
}

}  // namespace orvix_desktop::widget
