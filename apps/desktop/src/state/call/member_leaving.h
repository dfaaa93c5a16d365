// Someone leaving the call: their tiles and shared screens go, and with them their recording
// card, their transcript and the asks they made; the timeline says they left.
//
// Main thread, inside an update of the Call.
#pragma once

#include <string>

#include "apps/desktop/src/state/call/call.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::call {

// The member `identity` left. Returns whether a tile (a member's or a screen's) went.
bool remove_member(Call& call, const std::string& identity, kit::Context<Call>& cx);

// The others went with the lost connection: each leaves the call (its tile goes, "left" is
// recorded) at the time the connection was lost.
void others_left_at_loss(Call& call, kit::Context<Call>& cx);

}  // namespace orvix_desktop::call
