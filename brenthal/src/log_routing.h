// libwebrtc's log lines in the application log.
//
// `route_webrtc_log` installs a log sink that writes to the spdlog logger "webrtc" (made from
// the default logger when missing, at the routing and again at any line that finds it gone;
// lines are dropped while there is no default logger either). Lines that may carry session secrets (ICE passwords and user fragments, DTLS
// fingerprints, SDES keys, whole SDP bodies) never go above debug level, whatever libwebrtc's
// severity was. Any thread.

#pragma once

#include <memory>
#include <string_view>

#include <spdlog/common.h>

#include "brenthal/src/webrtc.h"

namespace brenthal {

// The application log level of one libwebrtc line of `severity` (0 verbose ... 3 error).
[[nodiscard]] spdlog::level::level_enum log_level_for(std::string_view message, int severity);

// True when `message` may hold an SDP secret or ICE credentials.
[[nodiscard]] bool may_carry_session_secret(std::string_view message);

[[nodiscard]] std::unique_ptr<LogSink> route_webrtc_log();

}  // namespace brenthal
