#include "platform/linux/window/window_log.h"

#include <spdlog/spdlog.h>

namespace orvix_linux::window {

std::shared_ptr<spdlog::logger> window_log() {
  static constexpr const char* kTarget = "orvix_desktop::platform";
  if (auto existing = spdlog::get(kTarget)) return existing;
  // Without a default logger (dropped, as tests do between cases) the target logs nowhere.
  auto base = spdlog::default_logger();
  auto made = base ? base->clone(kTarget) : std::make_shared<spdlog::logger>(kTarget);
  try {
    spdlog::register_logger(made);
  } catch (const spdlog::spdlog_ex&) {
    if (auto existing = spdlog::get(kTarget)) return existing;
  }
  return made;
}

}  // namespace orvix_linux::window
