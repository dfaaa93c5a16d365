// The main display as a recording's picture source: the X11 screen capturer (with the cursor)
// on the display a screen share would send (main_display.h); in a Wayland session the desktop's
// portal, on what the person chooses in its dialog (the last choice when one is kept).
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "core/record/screen_source.h"
#include "core/screen/screen_choice.h"

namespace orvix_core::screen {

// Made on the thread that will capture. "the screen cannot be captured" without a capturer
// (no X display), "the main display cannot be found" without a main display. Through the portal
// it waits (up to a minute) for the person's answer and the first frame, whose size the
// recording keeps; a cancelled dialog gives "screen sharing was cancelled". `choice` gives the
// choice kept from an earlier capture and keeps the new one.
[[nodiscard]] std::expected<std::unique_ptr<record::ScreenSource>, std::string>
open_main_display_source(ScreenChoice& choice);

}  // namespace orvix_core::screen
