/*
 * Decides whether a stored key fits the current address by comparing origins, and words the result
 * for the user.
 */
#include "apps/desktop/src/state/summaries/key_mismatch.h"

#include "core/summarize/transport.h"

namespace orvix_desktop::summaries {

std::optional<KeyMismatch> key_mismatch(std::string_view provider_id, const KeyState& state,
                                        std::string_view base_url) {
  if (provider_id != "custom" || state.kind == KeyState::Kind::NoKey) return std::nullopt;
  if (state.kind == KeyState::Kind::Stored) return KeyMismatch{};
  // Only the parsed origin is compared with the saved address. A `base_url` that does not parse
  // yields no origin, so it falls through to the mismatch.
  const auto origin = orvix_core::summarize::parse_api_address(base_url);
  if (origin && *origin == state.address) return std::nullopt;
  return KeyMismatch{state.address};
}

std::string key_mismatch_text(const KeyMismatch& mismatch) {
  if (!mismatch.key_address) return "Save the key again to use it at this address.";
  return "The key is for " + *mismatch.key_address + ": save it again to use it at this address.";
}

}  // namespace orvix_desktop::summaries
