// The desktop half of joining: the join task that asks the service for the join answer, what
// the Call does with the answer, joining again after a passing failure, and rejoining after a
// lost connection until the rejoin window has passed.
//
// Main thread. The task holds a weak handle of the Call and applies its result in one update;
// replacing or clearing the Call's `join_task` cancels it wherever it waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "apps/desktop/src/services/sentences/failure_sentences.h"
#include "apps/desktop/src/state/call/call.h"
#include "core/http/service_error.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::call {

// What the home window says when the rejoin window has passed.
inline constexpr std::string_view kConnectionGoneText = sentences::kCallGone;

// The join retry delay after `retries` failed attempts: 1, 2, 4, 8, 15, then 30 s.
[[nodiscard]] std::chrono::seconds join_retry_delay(std::uint64_t retries);

// Starts the join task after `delay`, replacing (and so cancelling) a running one.
void spawn_call_join(Call& call, std::chrono::seconds delay, kit::Context<Call>& cx);
// Counts a retry and starts the next join after the table's delay, the last one at the end of
// the call's rejoin window; once that has passed, the call ends instead: the others leave the
// call (their tiles go, the record says they left when the connection was lost), the leg ends
// as a Leave would end it, and the home window says what happened.
void retry_join_with_backoff(Call& call, kit::Context<Call>& cx);
// The connection was lost: the leg joins again at once, with what was running (the camera, the
// microphone, this computer's transcript) to come back when it connects.
void rejoin_after_connection_loss(Call& call, const std::string& reason, kit::Context<Call>& cx);

// Waits `delay`, asks the service to join `room` with the session copy and applies the result.
[[nodiscard]] kit::Task<void> finish_call_join(kit::App& app, kit::WeakEntity<Call> call,
                                               std::chrono::seconds delay, shell::Session session,
                                               std::string room);

// Applies a join answer or failure; ignored unless the call is joining.
void apply_join_result(Call& call, orvix_core::http::ServiceResult result, kit::Context<Call>& cx);

// A failure worth trying again: the service unreachable, status 408, 429 or 5xx, a time-out, a
// failure to connect, or one while sending the request or reading the answer.
[[nodiscard]] bool is_transient_join_error(const orvix_core::http::ServiceError& error);

}  // namespace orvix_desktop::call
