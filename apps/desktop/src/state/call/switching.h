// Switching calls, the Shell's side: following a poke into another call, the current one
// stepping away (it waits on hold, the user marked away; stepping_away.h) or ending, the call on
// hold coming back, and leaving the call on hold.
//
//   accept_poke --> host.move_into_poked_call --> app.update(shell, move_into_poked_call(...))
//
// At most one call is on hold; a third call is reached only by ending the current one. Shell
// steps run inside an update of the Shell and update the Calls one after the other from there.
// Main thread only.
#pragma once

#include "apps/desktop/src/state/call/call.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::shell {
struct Shell;
}

namespace orvix_desktop::call {

// Moves the user into the call of `target`: the current call goes on hold when it is connected,
// not already stepped away, has someone else in it and nothing else is on hold; otherwise it
// ends. A held call of the target's room comes back; else a new call starts, with the call
// window chosen as in the call left. Nothing without a signed-in session; nothing when the
// current call is the target's.
void move_into_poked_call(shell::Shell& shell, CallTarget target, kit::Context<shell::Shell>& cx);

// Ends the call on hold ("Leave it"); it stays among the ending calls until its record is out.
void leave_held_call(shell::Shell& shell, kit::Context<shell::Shell>& cx);

}  // namespace orvix_desktop::call
