// The Shell's handler of a finished call leg: the record becomes the newest past call, the store
// is saved, and the user sees what comes next: the call on hold comes back, or the home window
// shows the call that just ended; a call that ends in the background only leaves a notice in the
// current call.
//
// Runs inside an update of the Shell, on the main thread. Handles of finished calls are dropped
// only after that update.
#pragma once

#include "apps/desktop/src/state/call/call_record.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::shell {
struct Shell;
}

namespace orvix_desktop::call {

void record_finished_call(shell::Shell& shell, const kit::Entity<call::Call>& call,
                          const call::CallRecord& record, kit::Context<shell::Shell>& cx);

// Has every record `call` emits reach `record_finished_call`; the Shell keeps the subscription
// in the call's slot, so that it ends with the slot.
[[nodiscard]] kit::Subscription subscribe_to_finished_legs(const kit::Entity<call::Call>& call,
                                                           kit::Context<shell::Shell>& cx);

}  // namespace orvix_desktop::call
