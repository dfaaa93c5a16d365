// The log target of the speech sessions, "orvix_stt": a named logger that writes to the
// default logger's sinks. Thread-safe.
#pragma once

#include <spdlog/spdlog.h>

namespace orvix_stt {

[[nodiscard]] spdlog::logger& stt_log();

}  // namespace orvix_stt
