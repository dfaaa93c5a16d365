// Transcript claims: who of a call's members owns its transcript.
//
// A member that transcribes announces in its attribute "yantcall.transcribing" the speech
// model's catalogue id, "@", and its claim number in decimal
// ("parakeet-tdt-0.6b-v3@1718000000123"). The claim number is wall-clock milliseconds since 1970,
// raised above every claim the others announce. Claims are ordered by number, then by the
// announcing member's identity byte by byte; the greater owns the transcript. The identity of a
// claim is always the participant that carries the attribute, never text from the value.
//
// Claim arithmetic saturates at the largest 64-bit number and never wraps. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvix_core::call {

struct TranscriptClaim {
  std::uint64_t number = 0;
  std::string identity;

  friend bool operator==(const TranscriptClaim&, const TranscriptClaim&) = default;
};

// Number first, then identity byte by byte, a proper prefix first.
[[nodiscard]] bool transcript_claim_less(const TranscriptClaim& a, const TranscriptClaim& b);

struct TranscribingValue {
  std::string text;         // before the first "@": the speech model's id
  std::uint64_t claim = 0;  // 0 when there is no "@" or no valid number after it
};

// Reads a "yantcall.transcribing" value. After the "@" a decimal number with an optional "+"
// is taken; anything else (empty, a sign alone, other characters, overflow) gives claim 0.
[[nodiscard]] TranscribingValue parse_transcribing_value(std::string_view value);

// The value this member announces: model id, "@", claim number.
[[nodiscard]] std::string transcribing_value(std::string_view model_id, std::uint64_t claim);

// A fresh claim number: the clock's milliseconds since 1970 (0 before 1970), raised to one more
// than the greatest claim announced by another member.
[[nodiscard]] std::uint64_t next_claim_number(std::int64_t clock_ms_since_1970,
                                              std::optional<std::uint64_t> highest_other);

[[nodiscard]] constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace orvix_core::call
