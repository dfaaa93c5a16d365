// A Shell update of the home window's room page that changes only the Shell: removing a room
// from this computer's list.
// Inside an update of the Shell, main thread.
#pragma once

#include "apps/desktop/src/state/shell/shell.h"
#include "platform/kit/app/context.h"

#include <string>

namespace orvix_desktop::shell {

// The room page's confirmed removal: the room leaves the cached rooms and, while an account is
// known, stays hidden for it (signed out, the next rooms fetch brings it back). Saves, notifies.
void hide_room(Shell& shell, kit::Context<Shell>& cx, const std::string& room_id);

}  // namespace orvix_desktop::shell
