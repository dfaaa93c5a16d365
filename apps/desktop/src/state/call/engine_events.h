// Applying the engine's events to the call: the loop that takes them one at a time, and the
// one handler through which every event enters the desktop.
//
// Main thread. The loop holds a weak handle of the Call and ends when the engine's stream
// closes or the Call is gone; each event is applied in one update of the Call, in the order the
// engine sent them.
#pragma once

#include "apps/desktop/src/state/call/call.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::call {

[[nodiscard]] kit::Task<void> run_engine_event_loop(kit::App& app, kit::WeakEntity<Call> call,
                                                    kit::Receiver<EngineEvent> events);

// The loop's step: hands the event to handle_engine_event once.
void apply_engine_event(Call& call, EngineEvent event, kit::Context<Call>& cx);

// Applies one event to the Call, its Members, Screens and transcript; notifies the Call and,
// when the people or screens changed, has the window manager catch up after the update.
void handle_engine_event(Call& call, EngineEvent event, kit::Context<Call>& cx);

// The recording and transcript events (their own file).
void handle_recording_or_transcript_event(Call& call, EngineEvent& event, kit::Context<Call>& cx);

}  // namespace orvix_desktop::call
