// What the pill, its card and the bubbles read of the widget: the widget view handed to their
// renders, with the handlers of their controls. The view's own handlers (the open card, a click
// on a face) are filled here; the gestures' handlers come from `capsule_hooks`.
//
// Main thread, inside the widget's render. Every handler holds the widget weakly and does
// nothing once it is gone.
#pragma once

#include <optional>

#include "apps/desktop/src/widget/capsule.h"
#include "apps/desktop/src/widget/panel_frame.h"

namespace orvix_desktop::capsule {

// The hovered control that a card stands for; none for the call's own cards (ask, poke, hint).
[[nodiscard]] std::optional<HoveredControl> hovered_for_panel(
    const std::optional<widget::PanelMode>& panel);
// The card a hovered control opens; none for the record menu, which no card draws.
[[nodiscard]] std::optional<widget::PanelMode> panel_for_hovered(
    const std::optional<HoveredControl>& hovered);

[[nodiscard]] widget::WidgetView widget_view_of(const Capsule& capsule, kit::Context<Capsule>& cx);

// A click on a member's face (or a person of the People card): the user's own face turns the
// camera on or off; another's shows, hides or follows their bubble, and the widget lays its
// members out again.
void toggle_member_bubble(Capsule& capsule, const kit::Entity<call::Member>& member,
                          kit::Context<Capsule>& cx);

}  // namespace orvix_desktop::capsule
