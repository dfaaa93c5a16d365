// The gestures of a bubble window, as updates of the floating widget that owns the bubble: a
// drag that the widget follows every 40 ms (docking the bubble back into its row, or leaving
// it alone inside the work area), a double-click that toggles its size, the wheel and scale
// events that resize it, and the dismiss control.
//
// The bubble's render attaches them with the bubble's key and a weak handle of the widget; a
// widget that is gone makes them do nothing. Main thread only.
#pragma once

#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "platform/kit/async/task.h"

namespace orvix_desktop::widget {

// A primary press with a click count below 2: the bubble follows the pointer, and the widget
// follows the drag (ending any other drag, its own included).
void start_bubble_drag(kit::Window& bubble_window, kit::App& app, kit::WeakEntity<Capsule> widget,
                       const BubbleKey& key);

// The follow task, in the widget's drag slot: one tick every 40 ms until the release.
[[nodiscard]] kit::Task<void> follow_bubble_drag(kit::App& app, kit::WeakEntity<Capsule> widget,
                                                 BubbleKey key, Rect start);

// A double-click: a small bubble grows, a large one shrinks.
void toggle_bubble_size(Capsule& capsule, const BubbleKey& key, kit::Context<Capsule>& cx);
// The wheel (factor e^(0.0025 × dy)) or a scale event (1 + d), kept in the bubble's range.
void resize_bubble(Capsule& capsule, const BubbleKey& key, double factor,
                   kit::Context<Capsule>& cx);
// The dismiss control: a member's or the speaker's bubble is hidden; the own camera or screen
// bubble turns the camera or the share off.
void dismiss_bubble(Capsule& capsule, const BubbleKey& key, kit::Context<Capsule>& cx);

}  // namespace orvix_desktop::widget
