/*
 * Orders transcript claims, converts them to and from the announced text, and picks new claim
 * numbers. Parsing has no error result: a value without a readable number keeps its text and gets
 * claim 0, the lowest number.
 */
#include "core/call/transcript_claim.h"

#include <charconv>

namespace orvix_core::call {

bool transcript_claim_less(const TranscriptClaim& a, const TranscriptClaim& b) {
  if (a.number != b.number) return a.number < b.number;
  // string_view compares bytes as unsigned chars, and a proper prefix first.
  return std::string_view(a.identity) < std::string_view(b.identity);
}

TranscribingValue parse_transcribing_value(std::string_view value) {
  const auto at = value.find('@');
  if (at == std::string_view::npos) return {std::string(value), 0};
  TranscribingValue parsed{std::string(value.substr(0, at)), 0};
  std::string_view digits = value.substr(at + 1);
  // One sign at most is dropped: "+5" gives 5, while "++5" fails the digit check and gives 0.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return parsed;
  for (const char c : digits) {
    if (c < '0' || c > '9') return parsed;
  }
  std::uint64_t number = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (ec == std::errc() && end == digits.data() + digits.size()) parsed.claim = number;
  return parsed;
}

std::string transcribing_value(std::string_view model_id, std::uint64_t claim) {
  return std::string(model_id) + "@" + std::to_string(claim);
}

std::uint64_t next_claim_number(std::int64_t clock_ms_since_1970,
                                std::optional<std::uint64_t> highest_other) {
  const std::uint64_t clock = clock_ms_since_1970 < 0 ? 0 : std::uint64_t(clock_ms_since_1970);
  if (!highest_other) return clock;
  // With another claim at 5000, a clock at 1000 gives 5001 and a clock at 9000 gives 9000.
  return std::max(clock, saturating_add(*highest_other, 1));
}

}  // namespace orvix_core::call
