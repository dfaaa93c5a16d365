#include "core/models/models_log.h"

namespace orvix_core::models {

std::shared_ptr<spdlog::logger> models_log() {
  if (auto logger = spdlog::get("orvix_core::models")) return logger;
  return spdlog::default_logger();
}

}  // namespace orvix_core::models
