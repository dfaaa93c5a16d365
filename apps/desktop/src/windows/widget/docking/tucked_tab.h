// The tab of a widget tucked into a screen edge: one dot per face (green while speaking, red for
// the user's own muted microphone), in a column at a left or right edge and a row at the top or
// bottom, rounded on the side away from the edge. A click brings the widget back out.
//
// Main thread, inside the widget's render.
#pragma once

#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "apps/desktop/src/windows/widget/capsule/capsule_summary.h"
#include "platform/kit/style/color.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::widget {

// A face's dot: speaking and not muted, the user's own muted microphone, or neither.
[[nodiscard]] kit::Color dot_colour(const call::Member& member);

// The corners of a tab at `edge`: 9 on the two corners away from it, square on the others.
[[nodiscard]] kit::Corners tab_corners(shell::Edge edge);

[[nodiscard]] kit::Element render_tab(Capsule& capsule, const WidgetSummary& summary,
                                      kit::Context<Capsule>& cx);

// Brings a tucked widget back to its free position, kept inside the work area of its display;
// does nothing when it is not tucked.
void untuck_widget(Capsule& capsule, kit::Context<Capsule>& cx);

}  // namespace orvix_desktop::widget
