// The widget panel's transcript buttons: stopping or starting the transcript, and showing or
// hiding the transcript window.
//
// Main thread, inside a render. They keep no state; clicks run the call::Call's own commands.
#pragma once

#include <string>

#include "apps/desktop/src/state/call/call.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::widget {

// A compact secondary button that stops or starts the transcript ("stop-transcript" "Stop",
// "cancel-download" "Cancel"): the call::Call's transcript toggle.
[[nodiscard]] kit::Element transcript_action_button(const kit::Entity<call::Call>& call,
                                                    kit::ElementId id, std::string label);

// "transcript-window": "Hide" while the transcript window is shown, else "Transcript"; a click
// flips whether it is shown.
[[nodiscard]] kit::Element transcript_window_button(const kit::Entity<call::Call>& call, bool shown);

}  // namespace orvix_desktop::widget
