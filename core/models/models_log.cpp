/*
 * Asks for the logger by name on every call and keeps no copy here.
 */
#include "core/models/models_log.h"

#include "core/runtime/named_logger.h"

namespace orvix_core::models {

std::shared_ptr<spdlog::logger> models_log() { return named_logger("orvix_core::models"); }

}  // namespace orvix_core::models
