// The desktop half of joining: the join task that asks the service for the join answer, and
// what the Call does with the answer.
//
// Main thread. The task holds a weak handle of the Call and applies its result in one update;
// replacing or clearing the Call's `join_task` cancels it wherever it waits.
#pragma once

#include <chrono>
#include <string>

#include "apps/desktop/src/state/call/call.h"
#include "core/http/service_error.h"
#include "platform/kit/context.h"

namespace orvix_desktop::call {

// Waits `delay`, asks the service to join `room` with the session copy and applies the result.
[[nodiscard]] kit::Task<void> finish_call_join(kit::App& app, kit::WeakEntity<Call> call,
                                               std::chrono::seconds delay, Session session,
                                               std::string room);

// Applies a join answer or failure; ignored unless the call is joining.
void apply_join_result(Call& call, orvix_core::http::ServiceResult result, kit::Context<Call>& cx);

// A failure worth trying again: the service unreachable, status 408, 429 or 5xx, a time-out, a
// failure to connect, or one while sending the request or reading the answer.
[[nodiscard]] bool is_transient_join_error(const orvix_core::http::ServiceError& error);

}  // namespace orvix_desktop::call
