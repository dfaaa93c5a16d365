// The call window's top bar: the room and the call's time, what goes on in the call (recording,
// transcript, hints, the user's own share), the prompts that want an answer (a transcript
// request, a poke, a call on hold), the participants' faces and the Home and Invite buttons.
//
// Main thread, inside the call window's render.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "apps/desktop/src/windows/call_window/regular.h"

namespace orvix_desktop::regular {

// The room's name and timer never get narrower than this, whatever else the bar holds.
inline constexpr float kMinTitleWidth = 120;
// The hint wraps within these widths: three lines of the narrowest still fit the bar.
inline constexpr float kMinHintWidth = 240;
inline constexpr float kMaxHintWidth = 420;

// Overlapping avatars of the first `max_faces` names at `side`, with a "+N" badge for the rest.
[[nodiscard]] kit::Element avatar_stack(std::span<const std::string> names, float side,
                                        std::size_t max_faces, kit::Color ring);

[[nodiscard]] kit::Element render_call_prompts(Regular& view, kit::Context<Regular>& cx);

}  // namespace orvix_desktop::regular
