// Whether libwebrtc builds a log line: only when some output takes its severity.
//
// libwebrtc's RTC_LOG asks `rtc::LogMessage::IsNoop(severity)` before it builds a line (its
// streamed arguments, their ToString()s, the formatting). libwebrtc's own answer is "no-op"
// only while no log sink is registered at all: with one sink, at warnings say, every verbose
// and info line is built in full and then dropped, because the sink does not take it. A
// connect built some hundred such lines on the network thread (every candidate pair of every
// ICE sort, every port and candidate, each object's birth and death): about a tenth of a
// loopback connect's processor time, for no line anybody read.
//
// Every program that links the bridge reaches IsNoop through `__wrap_...IsNoop...` (the link
// option in the bridge's CMakeLists.txt): a severity below the least one any output takes
// (libwebrtc's `GetMinLogSeverity()`: its sinks and its debug output) is a no-op; everything
// else is answered by libwebrtc itself. Lines that an output takes are built and delivered
// exactly as before. Any thread.

#pragma once

#include "rtc_base/logging.h"

extern "C" {
// libwebrtc's own `rtc::LogMessage::IsNoop(LoggingSeverity)`, under the name the linker's
// --wrap gives its mangled name.
bool __real__ZN3rtc10LogMessage6IsNoopENS_15LoggingSeverityE(rtc::LoggingSeverity severity);
// IsNoop as libwebrtc's code and the bridge's see it.
bool __wrap__ZN3rtc10LogMessage6IsNoopENS_15LoggingSeverityE(rtc::LoggingSeverity severity);
}
