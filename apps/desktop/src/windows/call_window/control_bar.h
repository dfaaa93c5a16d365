// The call window's control bar (microphone, camera, screen share, recording, transcribe, the
// side panel, the small widget and Leave) and the transcribe pop-over above it.
//
// Main thread, inside the call window's render.
#pragma once

#include "apps/desktop/src/windows/call_window/regular.h"

namespace orvix_desktop::call_window {

[[nodiscard]] kit::Element render_control_bar(Regular& view, kit::Context<Regular>& cx);

// The pop-over, or nothing while it is closed or the call cannot start a transcript now.
[[nodiscard]] std::optional<kit::Element> render_transcribe_popover(Regular& view,
                                                                    kit::Context<Regular>& cx);

}  // namespace orvix_desktop::call_window
