// The placement step of the widget's render: takes a pending move, works out the window's
// layout, moves or resizes the widget window when needed and places the docked bubbles.
//
// Main thread, inside the widget's render. Moves are posted through the window layer and run at
// the next turn of the main loop; their first update stores the applied anchor offsets.
#pragma once

#include <optional>

#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "apps/desktop/src/windows/widget/capsule/capsule_summary.h"
#include "apps/desktop/src/windows/widget/capsule/window_layout.h"

namespace orvix_desktop::widget {

// The tallest docked bubble of the pill layout; 0 without one.
[[nodiscard]] float tallest_docked_bubble(const Capsule& capsule, const WidgetSummary& summary);

// Lays the window out for `hint` (its card `card` high) and sends what must change. Without a
// window only the pending move is taken.
void place_capsule_window(Capsule& capsule, const WidgetSummary& summary,
                          const std::optional<widget::PanelMode>& hint, float card,
                          kit::Context<Capsule>& cx);

}  // namespace orvix_desktop::widget
