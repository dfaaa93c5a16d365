/*
 * Removes a room from the Shell's cached store, then asks for a save and notifies, all within the
 * caller's update.
 */
#include "apps/desktop/src/state/shell/home_shell_steps.h"

#include "core/store/room_cache.h"
#include "platform/kit/app/app.h"  // Context<Shell>::notify

namespace orvix_desktop::shell {

void hide_room(Shell& shell, kit::Context<Shell>& cx, const std::string& room_id) {
  orvix_core::store::hide_saved_room(shell.store, room_id);
  save_store(shell);
  cx.notify();
}

}  // namespace orvix_desktop::shell
