// The floating widget's drag task: every 40 ms from the press until the mouse buttons are let
// go it reads the pointer, works out where the widget would land (the drop zone), shows that
// place with the outline window once the pointer rests, and at the release docks the widget
// there (column at a left or right edge, pill at the top or bottom, or tucked into the edge).
//
//   capsule_hooks(app).track_widget_drag = &track_widget_drag;   // at start-up
//
// Main thread. The task holds the widget weakly and ends when it goes; a new press, a bubble
// drag or end_widget_drag drops it from the widget's drag slot.
#pragma once

#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "apps/desktop/src/windows/widget/docking/drag_rules.h"
#include "platform/kit/async/task.h"

namespace orvix_desktop::widget {

[[nodiscard]] kit::Task<void> track_widget_drag(kit::App& app, kit::WeakEntity<Capsule> widget,
                                                Point origin);

// One tick of the drag as an update of the widget; true when the drag is over.
bool capsule_drag_step(Capsule& capsule, widget::DragTrack& track, kit::Context<Capsule>& cx);

// A press on the body (or a member tile that became a drag): hands the window to the pointer,
// ends an earlier drag and starts the drag task from the cursor's position.
void start_widget_drag(Capsule& capsule, kit::Window& window, kit::Context<Capsule>& cx);

// Ends a drag under way (the widget's or a bubble's) and hides the outline.
void end_widget_drag(Capsule& capsule, kit::Context<Capsule>& cx);

}  // namespace orvix_desktop::widget
