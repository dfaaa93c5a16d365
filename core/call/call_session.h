// The call task of one join: connects to the media server, records the connection in the
// engine state under its call generation, follows the room's events until the room goes, and
// the join task around it that reports a failed connection.
//
// Runs as tracked tasks on the engine runtime. A call task whose generation has moved on when
// it connects closes its connection without touching the state: the newest join wins.
#pragma once

#include <cstdint>
#include <expected>

#include "core/call/engine_context.h"
#include "core/call/join.h"
#include "core/store/service_records.h"

namespace orvix_core::call {

// Ends normally when the call is over or was overtaken; with an error when connecting failed.
[[nodiscard]] runtime::Awaitable<std::expected<void, CallError>> run_call_session(
    Context context, store::JoinInfo info, std::uint64_t generation);

// Runs the call task and turns its error into `ConnectFailed`.
runtime::Awaitable<void> run_join_task(Context context, store::JoinInfo info,
                                       std::uint64_t generation);

}  // namespace orvix_core::call
