#include "apps/desktop/src/services/logging/logger.h"

#include <spdlog/spdlog.h>

#include <string>

namespace orvix_desktop::logging {

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
  const std::string name(target);
  if (auto existing = spdlog::get(name)) return existing;
  // Without a default logger (dropped, as tests do between cases) the target logs nowhere.
  auto base = spdlog::default_logger();
  auto made = base ? base->clone(name) : std::make_shared<spdlog::logger>(name);
  try {
    spdlog::register_logger(made);
  } catch (const spdlog::spdlog_ex&) {
    // Another thread registered the same target a moment ago.
    if (auto existing = spdlog::get(name)) return existing;
  }
  return made;
}

}  // namespace orvix_desktop::logging
