// The Shell's side of pokes received: which call shows a poke card, and the record of poking
// calls reported over.
//
//   host->on_poked(app, poke) --> after the Call's update: app.update(shell, route_poke(...))
//
// Each runs inside an update of the Shell on the main thread, never inside an update of a Call;
// they update the current Call from there.
#pragma once

#include <cstdint>
#include <string>

#include "apps/desktop/src/state/call/call_records.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::shell {
struct Shell;
}

namespace orvix_desktop::call {

// Whether `room` is a room id as call links carry it (1 to 64 ASCII letters, digits, "-", "."
// or "_"). Room ids in pokes come from other clients and are checked before any use.
[[nodiscard]] bool is_valid_poke_room(const std::string& room);

// Shows the poke in the current call, unless there is none, the poke is for that call's own
// room, its room is not a valid room id, or its call was reported over at or after its time.
// `poke.back` is set here: the poke comes from the call on hold.
void route_poke(shell::Shell& shell, PokeInvitation poke, kit::Context<shell::Shell>& cx);

// The call of `room` is over as of `at`: remembered for later pokes, and the current call's
// card of that room goes.
void note_poke_over(shell::Shell& shell, const std::string& room, std::uint64_t at,
                    kit::Context<shell::Shell>& cx);

}  // namespace orvix_desktop::call
