// Reading the transcript claims the members of a room announce ("yantcall.transcribing",
// transcript_claim.h). The claim of a participant is the number from its value together with
// its identity in the room, never text from the value. Pure over a snapshot of the room's
// participants; any thread, no engine lock.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/call/transcript_claim.h"
#include "platform/livekit/types.h"

namespace orvix_core::call {

using Participants = std::map<std::string, livekit::Participant>;

// The claim a participant announces, or none when its attribute is absent or empty.
[[nodiscard]] std::optional<TranscriptClaim> participant_claim(
    const livekit::Participant& participant);

// The greatest claim among the participants not in `leave_out` (this engine's own identities).
[[nodiscard]] std::optional<TranscriptClaim> highest_remote_claim(
    const Participants& participants, const std::set<std::string>& leave_out);

// Fails with "{name} is already transcribing this call" for the first participant outside
// `leave_out` that announces a claim.
[[nodiscard]] std::expected<void, std::string> check_no_other_transcriber(
    const Participants& participants, const std::set<std::string>& leave_out);

}  // namespace orvix_core::call
