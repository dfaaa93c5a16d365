// The room client's logger: target "livekit". Never give it a token.
#pragma once

#include <spdlog/spdlog.h>

namespace livekit {

// The process-wide logger named "livekit", made on first use with the default
// logger's sinks (so the application's log set-up applies to it).
spdlog::logger& log();

}  // namespace livekit
