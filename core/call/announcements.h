// Announcing this member's away and recording state in its participant attributes, and ending
// a local recording.
//
// Both announcements take the engine's attribute lock, so the two keys go out one update at a
// time, and read the state only when their turn comes: when changes come quickly, the last task
// to run leaves the server with the current value. An announcement for a room that is no longer
// the engine's current room sends nothing. Failed updates are logged and not retried.
// Run as tasks on the engine runtime; the state lock is never held while waiting.
#pragma once

#include <memory>
#include <string>

#include "core/call/engine_context.h"
#include "core/call/engine_event.h"

namespace orvix_core::call {

// Writes "orvix.away" as "1" or "" ("away attribute: {}" on failure).
runtime::Awaitable<void> publish_away_attribute(Context context,
                                                std::shared_ptr<livekit::Room> room);

// Writes "yantcall.recording" as "screen", "audio" or "" ("recording attribute: {}" on
// failure). Writes nothing while no recording runs but the recording start numbered
// `recording_requests` is still in flight.
runtime::Awaitable<void> publish_recording_attribute(Context context,
                                                     std::shared_ptr<livekit::Room> room);

// After every connection: "orvix.away", then "yantcall.recording" again, so that a member who
// reconnects shows the others its state.
runtime::Awaitable<void> republish_attributes(Context context, std::shared_ptr<livekit::Room> room);

// Sets "yantcall.can_transcribe" to `model` ("" for none) ("can-transcribe attribute: {}" on
// failure).
runtime::Awaitable<void> publish_can_transcribe(Context context,
                                                std::shared_ptr<livekit::Room> room,
                                                std::string model);

// Stops a recording taken out of the state on the blocking pool and gives the event to report:
// `RecordingSaved`, or `RecordingFailed` with the failure's text and the file's path. Sends
// nothing itself.
runtime::Awaitable<EngineEvent> finish_recording(Context context,
                                                 std::shared_ptr<RunningRecording> recording);

}  // namespace orvix_core::call
