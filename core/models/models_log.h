// The speech-model downloads' logger: target "orvix_core::models".
#pragma once

#include <memory>

#include <spdlog/spdlog.h>

namespace orvix_core::models {

// The logger registered as "orvix_core::models", else the default logger. Shared, so that a
// logger dropped from the registry meanwhile stays alive for the line being written.
[[nodiscard]] std::shared_ptr<spdlog::logger> models_log();

}  // namespace orvix_core::models
