// The camera's loggers: "orvix_core::camera" for starting and publishing, and
// "orvix_core::camera::platform" for the capture thread and the device.
#pragma once

#include <spdlog/spdlog.h>

#include <memory>

namespace orvix_core::camera {

// The logger registered under the target, else the default logger.
[[nodiscard]] std::shared_ptr<spdlog::logger> camera_log();
[[nodiscard]] std::shared_ptr<spdlog::logger> platform_log();

}  // namespace orvix_core::camera
