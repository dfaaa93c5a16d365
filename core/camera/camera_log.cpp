/*
 * Binds each camera logger to a fixed target name and leaves the lookup, on every call, to
 * named_logger.
 */
#include "core/camera/camera_log.h"

#include "core/runtime/named_logger.h"

namespace orvix_core::camera {

std::shared_ptr<spdlog::logger> camera_log() { return named_logger("orvix_core::camera"); }

std::shared_ptr<spdlog::logger> platform_log() {
  return named_logger("orvix_core::camera::platform");
}

}  // namespace orvix_core::camera
