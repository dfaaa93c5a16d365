/*
 * Asks named_logger for the engine's logger on each call, keeping no copy.
 */
#include "core/call/call_log.h"

#include "core/runtime/named_logger.h"

namespace orvix_core::call {

std::shared_ptr<spdlog::logger> call_log() { return named_logger("orvix_core"); }

}  // namespace orvix_core::call
