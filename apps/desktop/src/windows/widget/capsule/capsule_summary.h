// The floating widget's view of its call: the summary every piece of the widget renders from
// (faces, the stack, bubbles, caption, the flags that size the body and its cards), the face
// slots laid out from the call's members, the card to show now, and the member a bubble shows.
//
//   WidgetSummary s = widget_state_summary(capsule, cx.app());
//   float length = widget_length(s, capsule.column);  // call_widget_size of its pill items
//
// Main thread, inside updates of the widget; reads the Call, its Members, the transcript and
// the call settings, and writes only the widget's slot state.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/src/state/call/member.h"
#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "apps/desktop/src/windows/widget/capsule/widget_summary.h"
#include "platform/kit/app/entity.h"

namespace kit {
class App;
}

namespace orvix_desktop::widget {

// The summary record itself is shared with the tiles and panel renders.

// Follow mode: one bubble follows the speaker (three or more others, `bubble_each` off).
[[nodiscard]] bool read_call_setting(const kit::Entity<call::Call>& call, kit::App& app);

// Lays the face slots and the followed member out again from the call's members; true when
// they changed. No notify.
bool layout_capsule_members(Capsule& capsule, kit::App& app);

[[nodiscard]] WidgetSummary widget_state_summary(const Capsule& capsule, kit::App& app);

// The body's length along its long side for the summary (`column`: standing upright).
[[nodiscard]] inline float widget_length(const WidgetSummary& summary, bool column) {
  return widget::call_widget_size(widget::pill_items(summary), column);
}

// The card to show now: none while tucked; the hovered control; else the call's poke, its
// transcript ask or its mute hint.
[[nodiscard]] std::optional<widget::PanelMode> capsule_status_hint(const Capsule& capsule,
                                                                   kit::App& app);

// The member a bubble shows: a member's own, the followed member, the user's own camera;
// none for the own screen or a member who is gone.
[[nodiscard]] std::optional<kit::Entity<call::Member>> member_for_widget(const Capsule& capsule,
                                                                         const BubbleKey& key,
                                                                         kit::App& app);

}  // namespace orvix_desktop::widget
