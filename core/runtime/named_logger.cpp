#include "core/runtime/named_logger.h"

namespace orvix_core {

std::shared_ptr<spdlog::logger> named_logger(const std::string& target) {
  if (auto logger = spdlog::get(target)) return logger;
  if (auto base = spdlog::default_logger()) {
    // The record must carry its own target, which the process's filter judges it by.
    auto made = base->clone(target);
    try {
      spdlog::register_logger(made);
    } catch (const spdlog::spdlog_ex&) {
      // Another thread registered the same target a moment ago.
      if (auto existing = spdlog::get(target)) return existing;
    }
    return made;
  }
  // Never destroyed, so that it outlives every thread that may still log at exit.
  static const auto* const nowhere =
      new std::shared_ptr<spdlog::logger>(std::make_shared<spdlog::logger>(target + ".nowhere"));
  return *nowhere;
}

}  // namespace orvix_core
