/*
 * Fetches each logger by its fixed name on every call; no logger is stored here.
 */
#include "core/screen/screen_log.h"

#include "core/runtime/named_logger.h"

namespace orvix_core::screen {

std::shared_ptr<spdlog::logger> screen_log() { return named_logger("orvix_core::screen"); }

std::shared_ptr<spdlog::logger> capture_log() {
  return named_logger("orvix_core::screen::generic");
}

}  // namespace orvix_core::screen
