#include "core/screen/screen_log.h"

namespace orvix_core::screen {

std::shared_ptr<spdlog::logger> screen_log() {
  if (auto logger = spdlog::get("orvix_core::screen")) return logger;
  return spdlog::default_logger();
}

std::shared_ptr<spdlog::logger> capture_log() {
  if (auto logger = spdlog::get("orvix_core::screen::generic")) return logger;
  return spdlog::default_logger();
}

}  // namespace orvix_core::screen
