/*
 * Makes the cheap severity comparison first and calls the wrapped libwebrtc check only if it
 * passes.
 */
#include "brenthal/src/runtime/log_line_gate.h"

extern "C" bool __wrap__ZN3rtc10LogMessage6IsNoopENS_15LoggingSeverityE(
    rtc::LoggingSeverity severity) {
  return severity < rtc::LogMessage::GetMinLogSeverity() ||
         __real__ZN3rtc10LogMessage6IsNoopENS_15LoggingSeverityE(severity);
}
