// The engine's loggers by target: the logger registered under the target's name, else one made
// from the default logger's sinks and level and registered under the target, else one that
// writes nowhere. The last case happens once every logger has been dropped (at process exit, or by
// a test resetting logging) while a task or thread still runs, e.g. a call still closing: it must
// not crash on a missing logger.
#pragma once

#include <memory>
#include <string>

#include <spdlog/spdlog.h>

namespace orvix_core {

[[nodiscard]] std::shared_ptr<spdlog::logger> named_logger(const std::string& target);

}  // namespace orvix_core
