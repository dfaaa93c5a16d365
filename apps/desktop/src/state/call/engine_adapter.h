// The real CallEngine: the desktop's commands on `orvix_core::call::Engine`.
//
//   auto engine = start_engine_for_call({.connector = std::make_shared<livekit::RoomClient>()});
//   if (!engine) fatal("start call engine", engine.error());
//
// Events are carried from the engine's runtime to the main thread by a small pump task on that
// runtime; remote videos are fed into their sinks by one pump task each, which ends when the
// watch is dropped or the track's stream closes. Main thread, like every CallEngine.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "apps/desktop/src/state/call/call_engine.h"
#include "core/call/engine.h"

namespace orvix_desktop::call {

// Starts the engine's runtime; the error when it cannot start.
[[nodiscard]] std::expected<std::unique_ptr<CallEngine>, std::string> start_engine_for_call(
    orvix_core::call::EngineDeps deps);

}  // namespace orvix_desktop::call
