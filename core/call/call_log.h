// The call engine's logger: target "orvix_core". Never give it a token.
#pragma once

#include <spdlog/spdlog.h>

namespace orvix_core::call {

// The logger registered as "orvix_core", else the default logger. Shared, so that a logger
// dropped from the registry meanwhile stays alive for the line being written.
[[nodiscard]] std::shared_ptr<spdlog::logger> call_log();

}  // namespace orvix_core::call
