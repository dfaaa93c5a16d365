// The room client's logger: target "livekit". Never give it a token.
#pragma once

#include <spdlog/spdlog.h>

#include <memory>

namespace livekit {

// The logger named "livekit" as the log's set-up stands now: made from the default logger when
// missing (so the application's log set-up applies to it), one that writes nowhere when there is
// no default logger. Looked up at each use, so a set-up that replaces the loggers (a test's own
// log, dropped when it ends) is followed and none outlives the sinks it writes to.
[[nodiscard]] std::shared_ptr<spdlog::logger> log();

}  // namespace livekit
