// libwebrtc's log lines in the application log.
//
// `route_webrtc_log` installs a log sink that writes to the spdlog logger "webrtc" (made from
// the default logger when missing, at the routing and again at any line that finds it gone;
// lines are dropped while there is no default logger either). Lines that may carry session
// secrets (ICE passwords and user fragments, DTLS fingerprints, SDES keys, whole SDP bodies)
// never go above debug level, whatever libwebrtc's severity was. Any thread.
//
// libwebrtc hands a sink only the lines of the severities it asked for, and builds a line only
// when some sink or output takes it (log_line_gate.h). The sink's own work for a line (a copy,
// the search for secrets, the logger's look-up under spdlog's registry lock) went, on the
// network and signaling threads, into every verbose line (each candidate pair of each ICE sort,
// every object's birth and death) only for the line to be dropped. So the sink asks for the
// severities the "webrtc" logger logs when it is routed (`webrtc_log_floor`; all of them when
// there is no log yet). A logger set to log more afterwards gets the new lines once it is
// routed again.

#pragma once

#include <memory>
#include <string_view>

#include <spdlog/common.h>

#include "brenthal/src/runtime/webrtc.h"

namespace brenthal {

// The application log level of one libwebrtc line of `severity` (0 verbose ... 3 error).
[[nodiscard]] spdlog::level::level_enum log_level_for(std::string_view message, int severity);

// True when `message` may hold an SDP secret or ICE credentials.
[[nodiscard]] bool may_carry_session_secret(std::string_view message);

// The least libwebrtc severity (0 verbose ... 3 error, 4 none) whose lines can reach a logger
// at `level`: an info line that carries a secret goes out at debug.
[[nodiscard]] int webrtc_log_floor(spdlog::level::level_enum level);

[[nodiscard]] std::unique_ptr<LogSink> route_webrtc_log();

}  // namespace brenthal
