// The call engine's logger: target "orvix_core". Never give it a token.
#pragma once

#include <spdlog/spdlog.h>

namespace orvix_core::call {

// The logger registered as "orvix_core", else the default logger.
[[nodiscard]] spdlog::logger& call_log();

}  // namespace orvix_core::call
