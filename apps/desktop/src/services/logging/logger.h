// Loggers by target. Every module logs through the spdlog logger named after its module
// path ("orvix_desktop", "orvix_desktop::call", ...), made on first use from the
// default logger, so it writes through the process's filter and sink.
//
// Usage:
//   orvix_desktop::logging::logger("orvix_desktop::call")->info("joined {}", room);
//
// Any thread. Never log a token, a key or a URL that carries one.
#pragma once

#include <spdlog/logger.h>

#include <memory>
#include <string_view>

namespace orvix_desktop::logging {

[[nodiscard]] std::shared_ptr<spdlog::logger> logger(std::string_view target);

}  // namespace orvix_desktop::logging
