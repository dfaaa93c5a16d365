// The log target of the speech sessions, "orvix_stt": the same named logger as the speech
// engine's (platform/speech/log.h). Thread-safe.
#pragma once

#include <spdlog/spdlog.h>

namespace orvix_stt {

[[nodiscard]] spdlog::logger& stt_log();

}  // namespace orvix_stt
