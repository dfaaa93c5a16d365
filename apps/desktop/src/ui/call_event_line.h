// One event of a call's timeline as a row: "You joined · 14:02" with the event's icon. Used by
// the past-call page and the transcript window; the text comes from call_event_text
// (state/call/history_texts.h).
#pragma once

#include <string>

#include "apps/desktop/src/ui/icon.h"
#include "core/store/history.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::ui {

[[nodiscard]] ui::Icon call_event_icon(orvix_core::store::CallEventKind kind);

[[nodiscard]] kit::Element call_event_line(orvix_core::store::CallEventKind kind, std::string text);

}  // namespace orvix_desktop::ui
