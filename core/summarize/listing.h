// Model listing of a provider and the "Test" probe of one model. Both run as tasks on the
// "orvix-http" runtime; the settings window awaits them.
#pragma once

#include <optional>
#include <vector>

#include "core/summarize/chat.h"

namespace orvix_core::summarize {

inline constexpr int kMaxListingPages = 5;
inline constexpr uint32_t kProbeOutputLimit = 4000;

// The provider's models sorted by id (bytes, stable), or an error text. Uses `base_url`,
// `api_key` and `style` of the connection.
runtime::Awaitable<LlmResult<std::vector<ListedModel>>> list_models(ProviderClient& client,
                                                                    ProviderConnection connection);

// What one listed model says about the efforts it accepts; absent when it says nothing.
[[nodiscard]] std::optional<std::vector<std::string>> model_efforts_from_listing(
    const Json& element);

// A listed model's creation time in Unix seconds.
[[nodiscard]] std::optional<int64_t> model_created_at(const Json& element);

// Asks the model for one word; success when it answers anything but blanks.
runtime::Awaitable<LlmResult<void>> probe_model(ProviderClient& client,
                                                ProviderConnection connection);

}  // namespace orvix_core::summarize
