// Transcript lines from the engine into the call's Transcript entity: who said it (the user or a
// member), its time within the call, and whether it adds, replaces or withdraws a line.
//
// Main thread. `apply_transcript_line` runs inside the update of the Call that handles the
// engine's `Line` event; it notifies the Transcript, never the Call.
#pragma once

#include <cstdint>
#include <optional>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/transcript/transcript.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::call {

void apply_transcript_line(Call& call, orvix_core::call::event::Line& e, kit::Context<Call>& cx);

// Puts `line` (at `key_ms` in the call) into `transcript` by its key: a line not seen before is
// inserted in time order; a line seen before is replaced in place, or removed when the new text
// is empty. A finished line stays as it is, unless it was a provisional copy (revisable) and the
// new one is finished and not provisional. An empty line not seen before is dropped. Returns
// what changed, or none.
[[nodiscard]] std::optional<transcript::TranscriptChange> put_transcript_line(
    transcript::Transcript& transcript, transcript::SpokenLine line, std::uint64_t key_ms);

}  // namespace orvix_desktop::call
