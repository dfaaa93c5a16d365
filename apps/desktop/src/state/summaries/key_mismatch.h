// Whether the stored key of the "custom" provider serves the address summaries go to now, and
// what the provider card says when it does not. A "custom" key is kept with the address it was
// saved for and is never sent anywhere else; after the address changes, the user is told to
// save the key again instead of finding summaries silently sent without one. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "apps/desktop/src/state/summaries/summaries.h"

namespace orvix_desktop::summaries {

struct KeyMismatch {
  // The address the key was saved for; none for a key saved without one.
  std::optional<std::string> key_address;
  bool operator==(const KeyMismatch&) const = default;
};

// For "custom" with a stored key (`state` Stored or StoredFor): a mismatch unless the key was
// saved for the origin of `base_url` (the stored address); an address that does not parse is a
// mismatch too. Other providers, and no key, never mismatch.
[[nodiscard]] std::optional<KeyMismatch> key_mismatch(std::string_view provider_id,
                                                      const KeyState& state,
                                                      std::string_view base_url);

// The card's line: "The key is for {}: save it again to use it at this address.", or "Save the
// key again to use it at this address." for a key saved without an address.
[[nodiscard]] std::string key_mismatch_text(const KeyMismatch& mismatch);

}  // namespace orvix_desktop::summaries
