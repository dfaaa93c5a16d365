/*
 * Gives the recording code one place to get its named logger.
 */
#include "core/record/record_log.h"

#include "core/runtime/named_logger.h"

namespace orvix_core::record {

std::shared_ptr<spdlog::logger> record_log() { return named_logger("orvix_core::record"); }

}  // namespace orvix_core::record
