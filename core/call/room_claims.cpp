/*
 * Turns participants' attributes into transcription claims and compares them. Both scans go
 * through participant_claim and skip the identities in `leave_out`, so this engine's own claim
 * neither wins nor blocks.
 */
#include "core/call/room_claims.h"

#include "core/call/attributes.h"

namespace orvix_core::call {

std::optional<TranscriptClaim> participant_claim(const livekit::Participant& participant) {
  auto value = participant_attribute(nullptr, participant.attributes, kTranscribingAttribute);
  if (!value) return std::nullopt;
  // Whatever the parser makes of a present value still yields a claim; only a missing value yields
  // none.
  return TranscriptClaim{parse_transcribing_value(*value).claim, participant.identity};
}

std::optional<TranscriptClaim> highest_remote_claim(const Participants& participants,
                                                    const std::set<std::string>& leave_out) {
  std::optional<TranscriptClaim> highest;
  for (const auto& [identity, participant] : participants) {
    if (leave_out.contains(identity)) continue;
    auto claim = participant_claim(participant);
    // On a tie the earlier one in identity order stays, since replacing needs a strictly lower
    // current highest.
    if (claim && (!highest || transcript_claim_less(*highest, *claim))) highest = std::move(claim);
  }
  return highest;
}

std::expected<void, std::string> check_no_other_transcriber(
    const Participants& participants, const std::set<std::string>& leave_out) {
  for (const auto& [identity, participant] : participants) {
    if (leave_out.contains(identity) || !participant_claim(participant)) continue;
    // A participant without a display name is reported by its identity.
    const std::string& name = participant.name.empty() ? identity : participant.name;
    return std::unexpected(name + " is already transcribing this call");
  }
  return {};
}

}  // namespace orvix_core::call
