// The engine's events about recordings: this computer's own recording (started, saved, failed)
// and the recordings other participants announce.
//
// Main thread, inside the update of the Call that handles the event (engine_events.h).
#pragma once

#include "apps/desktop/src/state/call/call.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::call {

void on_recording_started(Call& call, orvix_core::call::event::RecordingStarted& e,
                          kit::Context<Call>& cx);
void on_recording_saved(Call& call, orvix_core::call::event::RecordingSaved& e,
                        kit::Context<Call>& cx);
void on_recording_failed(Call& call, orvix_core::call::event::RecordingFailed& e,
                         kit::Context<Call>& cx);
void on_member_recording(Call& call, const orvix_core::call::event::MemberRecording& e,
                         kit::Context<Call>& cx);

}  // namespace orvix_desktop::call
