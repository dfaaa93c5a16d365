// The floating widget's bubble windows as its render keeps them: closing the windows of bubbles
// no longer wanted, asking (after the render) for the missing ones, and the placements of the
// docked bubbles around the widget.
//
// Main thread, inside updates of the widget. No window is opened or moved here directly: the
// openings are deferred and the placements go through the window layer's posted tasks.
#pragma once

#include <vector>

#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "apps/desktop/src/windows/widget/capsule/capsule_summary.h"
#include "platform/linux/window/window_placer.h"

namespace orvix_desktop::widget {

// Brings the open bubbles in line with `wanted`: stale windows are closed (their size entry is
// kept and docked again), new keys get their first size, and a missing window is asked for
// once, after the current update.
void reconcile_bubbles(Capsule& capsule, const std::vector<BubbleKey>& wanted,
                       kit::Context<Capsule>& cx);

// Opens the window of one bubble and reports it to the widget (which re-renders and so places
// it); a widget gone by then closes the new window again. A failure is logged.
void open_bubble_window(kit::App& app, BubbleKey key, kit::Entity<call::Call> call,
                        kit::WeakEntity<Capsule> widget);

// Forgets the window's riding links, hides it and closes it; a window already gone or an
// application that quits is left alone.
void close_stale_bubble_window(kit::App& app, const CapsuleWindow& window);

// The placements of the docked bubbles that must change (the dragged one left out).
[[nodiscard]] std::vector<orvix_linux::window::WindowPlacement> place_bubbles(
    Capsule& capsule, const WidgetSummary& summary, kit::App& app);

}  // namespace orvix_desktop::widget
