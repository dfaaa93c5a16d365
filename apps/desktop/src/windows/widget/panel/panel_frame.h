// The panel of the floating call widget: the dark rounded card beside the pill that holds the
// widget's menu, the people without a face on the pill, one line about a member, or a card that
// asks for an answer (recording, transcript, poke, hint).
//
//   auto panel = widget::render_capsule_panel(view, *hint, summary,
//                                             widget::panel_card_height(*hint, summary), !vertical,
//                                             app);
//
// Main thread, inside the widget's render. The render keeps nothing between renders: it reads
// the Call, its Members and the summary afresh, and its rows and buttons carry listeners that run
// the Call's commands or hand the widget's own operations back through `WidgetHandlers`.
#pragma once

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/windows/widget/capsule/widget_summary.h"
#include "apps/desktop/src/windows/widget/panel/panel_view.h"
#include "platform/kit/app/app.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::widget {

// The card's height for `panel`, its border included.
[[nodiscard]] float panel_card_height(const PanelMode& panel, const WidgetSummary& summary);
// The lines the transcribe chooser's heading takes on a card at most `card_width` wide in
// `window` (1 to 3): it wraps rather than being cut.
[[nodiscard]] int chooser_heading_lines(const call::Call& call, float card_width,
                                        kit::Window& window, kit::App& app);
// The lines the call's hint takes on its card in `window`: it wraps rather than being cut.
[[nodiscard]] int mute_hint_lines(const call::Call& call, kit::Window& window, kit::App& app);

// The panel for `panel`: the card of `height` in its wrapper. `horizontal` when the pill lies
// along a top or bottom edge.
[[nodiscard]] kit::Element render_capsule_panel(const WidgetView& view, const PanelMode& panel,
                                                const WidgetSummary& summary, float height,
                                                bool horizontal, kit::App& app);

}  // namespace orvix_desktop::widget
