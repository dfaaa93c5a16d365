// The speech engine's log target "orvix_stt", shared with the speech sessions that run on the
// engine: the registered logger of that name, else one made with the default logger's sinks, so
// the application's log set-up applies to it. Thread-safe.
#pragma once

#include <spdlog/spdlog.h>

namespace speech {

[[nodiscard]] spdlog::logger& log();

}  // namespace speech
