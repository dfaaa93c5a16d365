#include "core/camera/camera_log.h"

namespace orvix_core::camera {

std::shared_ptr<spdlog::logger> camera_log() {
  if (auto logger = spdlog::get("orvix_core::camera")) return logger;
  return spdlog::default_logger();
}

std::shared_ptr<spdlog::logger> platform_log() {
  if (auto logger = spdlog::get("orvix_core::camera::platform")) return logger;
  return spdlog::default_logger();
}

}  // namespace orvix_core::camera
