// The recordings' logger: target "orvix_core::record".
#pragma once

#include <spdlog/spdlog.h>

namespace orvix_core::record {

[[nodiscard]] std::shared_ptr<spdlog::logger> record_log();

}  // namespace orvix_core::record
