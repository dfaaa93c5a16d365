// Pokes the user sends from a call: the request to the service and what its answer shows.
//
// Main thread. The request task holds a weak handle of the Call.
#pragma once

#include <string>

#include "apps/desktop/src/state/call/call.h"
#include "core/http/service_error.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::call {

// How long a poke's "Poked" or "not in a call" state stays after the service's answer.
inline constexpr Duration kPokeStateLifetime = std::chrono::seconds(12);

// Posts the poke of `principal` to "/rooms/{room}/poke"; the answer shows a notice.
void spawn_poke_request(Call& call, std::string principal, std::string name,
                        kit::Context<Call>& cx);

// Shows the poke's outcome and keeps its state; returns whether a state was kept.
bool apply_poke_result(Call& call, const orvix_core::http::ServiceResult& result,
                       const std::string& name, const std::string& principal,
                       kit::Context<Call>& cx);

}  // namespace orvix_desktop::call
