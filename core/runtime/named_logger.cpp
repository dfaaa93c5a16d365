#include "core/runtime/named_logger.h"

namespace orvix_core {

std::shared_ptr<spdlog::logger> named_logger(const std::string& target) {
  if (auto logger = spdlog::get(target)) return logger;
  if (auto logger = spdlog::default_logger()) return logger;
  // Never destroyed, so that it outlives every thread that may still log at exit.
  static const auto* const nowhere =
      new std::shared_ptr<spdlog::logger>(std::make_shared<spdlog::logger>(target + ".nowhere"));
  return *nowhere;
}

}  // namespace orvix_core
