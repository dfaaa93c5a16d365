/*
 * Keeps at most one poke card on a Call. A newly shown poke starts a timer that carries its own
 * copy of the poke, and each way of clearing the card first checks what is shown, so a late timer
 * or report cannot remove a newer card.
 */
#include "apps/desktop/src/state/call/poke_invitations.h"

#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/state/shell/deep_links.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call {
namespace {

std::shared_ptr<spdlog::logger> call_log() { return logging::logger(logging::Target::Call); }

kit::Task<void> expire_poke_invitation(kit::App& app, kit::WeakEntity<Call> call,
                                       PokeInvitation poke) {
  // Only a weak handle is held during the wait, so a pending expiry does not keep the Call alive.
  co_await kit::sleep(app.executor(), kPokeInvitationLifetime);
  app.update_weak(call,
                  [&](Call& c, kit::Context<Call>& cx) { drop_expired_invitation(c, poke, cx); });
}

}  // namespace

void on_poked(Call& call, PokeInvitation poke, kit::Context<Call>& cx) {
  if (call.leg == Leg::Ended) return;
  // An exact repeat must not chime again. With a card from time 100, a poke from 99 is dropped,
  // while a different one from 100 replaces it.
  if (call.poke && (*call.poke == poke || poke.at < call.poke->at)) return;
  call_log()->info("poked room={} from={}", shell::loggable(poke.room), shell::loggable(poke.from));
  call.host->play_poke_sound();
  call.poke = poke;
  cx.notify();
  // Timers of replaced pokes are not cancelled; they run out and find another poke on the card.
  cx.app().spawn(expire_poke_invitation(cx.app(), cx.weak_entity(), std::move(poke))).detach();
}

void drop_expired_invitation(Call& call, const PokeInvitation& poke, kit::Context<Call>& cx) {
  if (!call.poke || *call.poke != poke) return;
  call.poke.reset();
  cx.notify();
}

void on_poked_call_over(Call& call, const std::string& room, std::uint64_t at,
                        kit::Context<Call>& cx) {
  // A report for time 100 clears a card from 100 but keeps one from 101, which belongs to a later
  // poke.
  if (!call.poke || call.poke->room != room || at < call.poke->at) return;
  call.poke.reset();
  call_log()->info("the call you were poked into is over room={}", shell::loggable(room));
  cx.notify();
}

void decline_poke(Call& call, kit::Context<Call>& cx) {
  if (!call.poke) return;
  call.poke.reset();
  cx.notify();
}

}  // namespace orvix_desktop::call
