// The screen share's loggers: "orvix_core::screen" for the share, and
// "orvix_core::screen::generic" for the capture thread.
#pragma once

#include <spdlog/spdlog.h>

#include <memory>

namespace orvix_core::screen {

[[nodiscard]] std::shared_ptr<spdlog::logger> screen_log();
[[nodiscard]] std::shared_ptr<spdlog::logger> capture_log();

}  // namespace orvix_core::screen
