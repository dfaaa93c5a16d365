// Which model to offer in place of a set-up model that the provider no longer lists: a listed
// model of the same family ("mini", "sonnet", ...) and vendor prefix, the suggested ones first,
// then the newest listed; else a listed suggested model; else none. Pure.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/summarize/catalogue.h"

namespace orvix_desktop::summaries {

// `set_up` holds the model ids already set up under the provider; they are never offered.
[[nodiscard]] std::optional<std::string> replacement_for_unlisted_model(
    const orvix_core::summarize::LlmProvider& provider, std::string_view model,
    std::span<const orvix_core::summarize::ListedModel> listing,
    std::span<const std::string> set_up);

}  // namespace orvix_desktop::summaries
