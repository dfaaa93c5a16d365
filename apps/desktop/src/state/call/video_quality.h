// The video quality each remote member's camera is received at, from how large the widget or the
// call window shows it: the media server is asked only when a member's quality class changes,
// however often the views render.
//
// Main thread, inside the render of the view that shows the members.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "apps/desktop/src/state/call/call_engine.h"
#include "apps/desktop/src/state/call/member.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::call {

// 2 (high) from a shown size of 540 (physical pixels), 1 (medium) from 270, else 0 (low).
[[nodiscard]] std::uint8_t quality_for_size(double size);

// In an update of `member`: asks `engine` for `quality` of the member's camera unless it has
// none, it is the user's own, or that quality was the last asked. No notify.
void request_member_quality(Member& member, CallEngine& engine, std::uint8_t quality);

// The widget's render: each shown member at the size `sizes` gives it (0 when it gives none).
void choose_widget_qualities(CallEngine& engine, const std::vector<kit::Entity<Member>>& shown,
                             const std::map<kit::EntityId, double>& sizes, kit::App& app);

}  // namespace orvix_desktop::call
