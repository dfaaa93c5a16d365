/*
 * Decides whether a poke reaches the current call, and remembers per room when a call was reported
 * over. Both entry points check the room id first, then hand the card's change to the current
 * Call. The remembered times live in the Shell, so they outlast a single call and also stop pokes
 * that arrive after the report.
 */
#include "apps/desktop/src/state/call/poke_routing.h"

#include <algorithm>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/poke_invitations.h"
#include "apps/desktop/src/state/call/start_call.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/state/shell/deep_links.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call {

bool is_valid_poke_room(const std::string& room) {
  // The grammar of a call link's room id, so that a poke's room can join as a link's can.
  return shell::parse_call_link("orvix://join/" + room) == room;
}

void route_poke(shell::Shell& shell, PokeInvitation poke, kit::Context<shell::Shell>& cx) {
  auto& app = cx.app();
  if (!is_valid_poke_room(poke.room)) {
    logging::logger(logging::Target::Call)
        ->warn("ignoring a poke into a room whose id is not valid: {}",
               shell::loggable(poke.room, 80));
    return;
  }
  if (!shell.current_call) return;
  if (app.read(shell.current_call->call).room == poke.room) return;
  // With the room over as of 100, a poke from 100 or earlier is stale and one from 101 passes.
  if (auto over = shell.poke_over.find(poke.room);
      over != shell.poke_over.end() && over->second >= poke.at) {
    return;
  }
  // Must come before the next line, so that a held call that has ended does not mark the poke as a
  // way back.
  release_ended_held_call(shell, app);
  poke.back = shell.held_call && app.read(shell.held_call->call).room == poke.room;
  app.update(shell.current_call->call,
             [&](Call& c, kit::Context<Call>& ccx) { on_poked(c, std::move(poke), ccx); });
}

void note_poke_over(shell::Shell& shell, const std::string& room, std::uint64_t at,
                    kit::Context<shell::Shell>& cx) {
  if (!is_valid_poke_room(room)) return;
  // Recorded even without a current call. The latest time wins, so reports of 100 and then 90
  // leave 100.
  auto [entry, inserted] = shell.poke_over.try_emplace(room, at);
  if (!inserted) entry->second = std::max(entry->second, at);
  if (!shell.current_call) return;
  cx.app().update(shell.current_call->call,
                  [&](Call& c, kit::Context<Call>& ccx) { on_poked_call_over(c, room, at, ccx); });
}

}  // namespace orvix_desktop::call
