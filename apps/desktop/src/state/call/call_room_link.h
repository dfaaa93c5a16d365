// The room's link as the call shares it, and copying it to the clipboard with a short "Copied"
// mark on the call's buttons.
//
// Main thread, inside an update (or a read) of the Call.
#pragma once

#include <string>

#include "apps/desktop/src/state/call/call.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::call {

// How long the buttons read "Copied", and when its task looks.
inline constexpr Duration kLinkCopiedLifetime = std::chrono::milliseconds(1500);
inline constexpr Duration kLinkCopiedCheck = std::chrono::milliseconds(1600);

// The link of the call's room for the call's session (state/shell/room_link.h), as the room
// page gives it.
[[nodiscard]] std::string call_room_link(const Call& call);

// Writes the room link to the clipboard. Only when that worked are the buttons marked "Copied"
// for 1.5 s; otherwise the call shows a notice that the link could not be copied.
void copy_call_link(Call& call, kit::Context<Call>& cx);

}  // namespace orvix_desktop::call
