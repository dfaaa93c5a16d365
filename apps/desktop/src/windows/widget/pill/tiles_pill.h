// The pill of the floating call widget: the empty seat while the user is alone, a face per slot
// member and the user's own, the stack that stands for everybody else, a divider, the recording
// and captions controls and the control row (menu, share, mic, leave).
//
//   kit::Element pill = widget::render_capsule_tiles(view, summary, app);
//
// Main thread, inside the widget's render; reads the Call and the Members only. Its length along
// the main axis is `call_widget_size` of the same summary, so the widget window always fits it.
#pragma once

#include "apps/desktop/src/windows/widget/panel/panel_frame.h"

namespace orvix_desktop::widget {

// The pill for `summary`, lying along x, or standing along y when the view is vertical.
[[nodiscard]] kit::Element render_capsule_tiles(const WidgetView& view,
                                                const WidgetSummary& summary, kit::App& app);

}  // namespace orvix_desktop::widget
