/*
 * Moves calls between the Shell's three places: current_call, held_call and ending_calls. Each
 * function first takes a slot out with std::exchange, then updates the Call in it and puts the
 * slot where it now belongs, so a call is never in two places at once. Whether the call being left
 * is held or ended is decided by can_go_on_hold together with a free held slot.
 */
#include "apps/desktop/src/state/call/switching.h"

#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/start_call.h"
#include "apps/desktop/src/state/call/stepping_away.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call {

void move_into_poked_call(shell::Shell& shell, CallTarget target, kit::Context<shell::Shell>& cx) {
  auto& app = cx.app();
  if (!shell.session.token) return;
  // The current slot is empty from here on, so each path below has to put the call somewhere:
  // back, on hold or among the ending calls.
  std::optional<shell::CallSlot> left = std::exchange(shell.current_call, std::nullopt);
  if (!left) {
    start_call_engine(shell, std::move(target), cx);
    return;
  }
  if (app.read(left->call).room == target.room) {
    shell.current_call = std::move(left);
    return;
  }
  release_ended_held_call(shell, app);
  std::optional<shell::CallSlot> resumed;
  if (shell.held_call && app.read(shell.held_call->call).room == target.room) {
    resumed = std::exchange(shell.held_call, std::nullopt);
  }
  const Call& leaving = app.read(left->call);
  // Decided after the target's own call has been taken off hold. With A current and B held, a poke
  // into B frees the slot and A can take it; a poke into C finds B still there, so A ends.
  const bool keep = can_go_on_hold(leaving) && !shell.held_call;
  // Read before the slot is moved away, for the new call's window below.
  const bool call_window = leaving.regular_window;
  app.update(left->call, [&](Call& c, kit::Context<Call>& ccx) { step_away(c, keep, ccx); });
  if (keep) {
    shell.held_call = std::move(left);
  } else {
    shell.ending_calls.push_back(std::move(*left));
  }

  if (!resumed) {
    start_call_engine(shell, std::move(target), cx);
    // Starting may leave no current call, so this is checked first.
    if (shell.current_call) {
      app.update(shell.current_call->call, [&](Call& c, kit::Context<Call>& ccx) {
        set_call_option_and_notify(c, call_window, ccx);
      });
    }
  } else {
    app.update(resumed->call, [](Call& c, kit::Context<Call>& ccx) { come_back_to_call(c, ccx); });
    shell.current_call = std::move(resumed);
    refresh_held_room_name(shell, app);
  }
  cx.notify();
}

void leave_held_call(shell::Shell& shell, kit::Context<shell::Shell>& cx) {
  std::optional<shell::CallSlot> held = std::exchange(shell.held_call, std::nullopt);
  if (!held) return;
  cx.app().update(held->call, [](Call& c, kit::Context<Call>& ccx) { end_call_leg(c, true, ccx); });
  // Kept until it reports its end, so that its record still reaches the history.
  shell.ending_calls.push_back(std::move(*held));
  // Comes after the slot was emptied, so the refresh sees that no call is held.
  refresh_held_room_name(shell, cx.app());
  cx.notify();
}

}  // namespace orvix_desktop::call
