#include "core/call/call_log.h"

namespace orvix_core::call {

std::shared_ptr<spdlog::logger> call_log() {
  if (auto logger = spdlog::get("orvix_core")) return logger;
  return spdlog::default_logger();
}

}  // namespace orvix_core::call
