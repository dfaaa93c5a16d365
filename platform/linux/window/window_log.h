// The window layer's logger: target "orvix_desktop::platform", made on first use from the
// default logger so it writes through the program's filter and sink.
#pragma once

#include <spdlog/logger.h>

#include <memory>

namespace orvix_linux::window {

[[nodiscard]] std::shared_ptr<spdlog::logger> window_log();

}  // namespace orvix_linux::window
