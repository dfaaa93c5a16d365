#include "platform/linux/window/window_log.h"

#include <spdlog/spdlog.h>

namespace orvix_linux::window {

std::shared_ptr<spdlog::logger> window_log() {
  static constexpr const char* kTarget = "orvix_desktop::platform";
  if (auto existing = spdlog::get(kTarget)) return existing;
  auto made = spdlog::default_logger()->clone(kTarget);
  try {
    spdlog::register_logger(made);
  } catch (const spdlog::spdlog_ex&) {
    if (auto existing = spdlog::get(kTarget)) return existing;
  }
  return made;
}

}  // namespace orvix_linux::window
