// The handlers the widget's pill and panel carry (panel_frame.h), bound to one widget view: each
// runs the view's listener (pill_controls.h) as an update of the view, and does nothing once
// the view is gone.
//
//   widget::WidgetView view{.call = capsule.call, ...,
//                           .handlers = capsule_widget_handlers(cx.weak_entity(), program)};
//
// Main thread only.
#pragma once

#include <optional>

#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "apps/desktop/src/windows/widget/panel/panel_frame.h"

namespace orvix_desktop::widget {

// Every handler, with `program` as the program's own steps (widget_parts.h).
[[nodiscard]] widget::WidgetHandlers capsule_widget_handlers(kit::WeakEntity<Capsule> widget,
                                                             call::CallWindowHooks program);

// The hovered control that stands for a panel the user opens; none for the cards the call
// opens by itself (a transcript ask, a poke, a hint).
[[nodiscard]] std::optional<HoveredControl> hovered_control_for(const widget::PanelMode& panel);

}  // namespace orvix_desktop::widget
