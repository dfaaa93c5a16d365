// Stepping away from a call and coming back: the call waits on hold (microphone, camera, screen
// share, recording and transcript off, marked away for the others) while the user is in
// another one, and ends once everyone else has left it.
//
// Main thread, inside an update of the Call; the Shell's side of switching calls is
// switching.h.
#pragma once

#include "apps/desktop/src/state/call/call.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::call {

// Whether the call may go on hold: connected, not stepped away already, someone else in it.
[[nodiscard]] bool can_go_on_hold(const Call& call);

// Leaves the call: with `keep`, it goes on hold when can_go_on_hold says so; without `keep`,
// its leg ends.
void step_away(Call& call, bool keep, kit::Context<Call>& cx);

// Back in a call that was on hold: the microphone and camera as they were, the others told.
void come_back_to_call(Call& call, kit::Context<Call>& cx);

// Stepped away and alone: looks again every 2 s (end_if_alone) until the call ends or someone
// is back.
void arm_empty_call_timer(Call& call, kit::Context<Call>& cx);

// The tick of the away-and-alone check: a call on hold that everyone else has left ends unless
// its room is reconnecting. Returns whether to look again in 2 s.
[[nodiscard]] bool end_if_alone(Call& call, kit::Context<Call>& cx);

}  // namespace orvix_desktop::call
