// Pokes the user receives: another participant asks them to come to another call. The current
// call shows the newest poke as a card with a chime, and forgets it when the user answers, when
// the poking call is reported over, when the user steps away, or after 10 minutes.
//
// Main thread, inside an update of the Call that shows the card. The Shell decides which call
// that is (poke_routing.h).
#pragma once

#include <cstdint>
#include <string>

#include "apps/desktop/src/state/call/call.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::call {

// How long a poke card stays when nobody answers it.
inline constexpr Duration kPokeInvitationLifetime = std::chrono::seconds(600);

// Shows `poke` as the card unless the call is over, it is the card already shown, or it is
// older than the shown one. A shown poke chimes, is logged and expires after 10 minutes.
void on_poked(Call& call, PokeInvitation poke, kit::Context<Call>& cx);

// The 10-minute expiry of `poke`: clears the card only when it is still exactly that poke.
void drop_expired_invitation(Call& call, const PokeInvitation& poke, kit::Context<Call>& cx);

// The call of `room` is over as of `at`: a card of that room no newer than `at` goes.
void on_poked_call_over(Call& call, const std::string& room, std::uint64_t at,
                        kit::Context<Call>& cx);

// The card's "No": the card goes (notified only when there was one).
void decline_poke(Call& call, kit::Context<Call>& cx);

}  // namespace orvix_desktop::call
