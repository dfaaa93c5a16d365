#include "core/record/record_log.h"

namespace orvix_core::record {

std::shared_ptr<spdlog::logger> record_log() {
  if (auto logger = spdlog::get("orvix_core::record")) return logger;
  return spdlog::default_logger();
}

}  // namespace orvix_core::record
