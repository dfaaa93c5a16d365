// What the pill, its card and the bubbles read of the widget: the widget view handed to their
// renders, with the handlers of their controls (widget_handlers.h).
//
// Main thread, inside the widget's render. Every handler holds the widget weakly and does
// nothing once it is gone.
#pragma once

#include <optional>

#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "apps/desktop/src/windows/widget/panel/panel_frame.h"

namespace orvix_desktop::widget {

// The card a hovered control opens; none for the record menu, which no card draws.
[[nodiscard]] std::optional<widget::PanelMode> panel_for_hovered(
    const std::optional<HoveredControl>& hovered);

[[nodiscard]] widget::WidgetView widget_view_of(const Capsule& capsule, kit::Context<Capsule>& cx);

}  // namespace orvix_desktop::widget
