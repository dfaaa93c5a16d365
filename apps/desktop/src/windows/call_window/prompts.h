// The call window's top bar: the room and the call's time, what goes on in the call (recording,
// transcript, hints, the user's own share), the prompts that want an answer (a transcript
// request, a poke, a call on hold), the participants' faces and the Home and Invite buttons.
//
// Main thread, inside the call window's render.
#pragma once

#include <cstdint>
#include <string>

#include "apps/desktop/src/windows/call_window/regular.h"

namespace kit {
class TextSystem;
}

namespace orvix_desktop::call_window {

// The room's name and timer never get narrower than this, whatever else the bar holds.
inline constexpr float kMinTitleWidth = 120;
// The hint wraps within these widths; two lines are what the bar's height holds.
inline constexpr float kMinHintWidth = 260;
inline constexpr float kMaxHintWidth = 420;
inline constexpr std::size_t kHintLinesInBar = 2;
// Below this window width the bar takes its narrow form: no left inset, no faces (the stage and
// the People tab show who is there) and Invite as its icon alone, so that the title, a hint of
// kMinHintWidth and the buttons still fit at the window's least width (560). From this width up
// the bar holds all of them with five faces and a "+N" badge.
inline constexpr float kNarrowBarBelow = 760;

// The width the bar keeps for its hint in a window `window_width` wide: what its insets, the
// title, the faces (five and a badge), Home, Invite and the gaps between them leave, from
// kMinHintWidth to kMaxHintWidth.
[[nodiscard]] float hint_width_in_bar(float window_width);

// Whether `text` is set on at most kHintLinesInBar lines in a hint `width` wide, so that it can
// stand in the bar.
[[nodiscard]] bool hint_fits_bar(kit::TextSystem& text_system, const std::string& text,
                                 float width);

// The top bar and, under it, a hint too long for the bar, set whole across the window (it
// grows by its lines; the bar itself stays 48 high).
[[nodiscard]] kit::Element render_call_prompts(Regular& view, kit::Window& window,
                                               kit::Context<Regular>& cx);

}  // namespace orvix_desktop::call_window
