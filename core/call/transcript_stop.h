// Ending this member's own transcript because another member said so: a member that asked for
// it said stop, or a member whose claim beats ours took the transcript over.
//
// Runs as a task on the engine runtime. Takes the running transcription out of the state (only
// while `generation` is the current call), finishes it on the blocking pool, clears this
// member's "yantcall.transcribing" and reports `TranscriptStopped` with `by` and `taken_over`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/call/engine_context.h"

namespace orvix_core::call {

runtime::Awaitable<void> stop_local_transcript(Context context, std::shared_ptr<livekit::Room> room,
                                               std::string by, std::uint64_t generation,
                                               bool taken_over);

}  // namespace orvix_core::call
