// One event of a call's timeline as a row: "You joined · 14:02" with the event's icon. Used by
// the past-call page and the transcript window.
#pragma once

#include <cstdint>
#include <string_view>

#include "apps/desktop/src/ui/icon.h"
#include "core/store/history.h"
#include "platform/kit/element.h"

namespace orvix_desktop::home {

[[nodiscard]] ui::Icon call_event_icon(orvix_core::store::CallEventKind kind);

[[nodiscard]] kit::Element call_event_line(const orvix_core::store::CallEvent& event,
                                           std::int64_t start, std::string_view own_name);

}  // namespace orvix_desktop::home
