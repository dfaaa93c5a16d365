// Shell updates of the home window's room page and side panel that change only the Shell:
// removing a room from this computer's list and dismissing the notice.
// Inside an update of the Shell, main thread.
#pragma once

#include "apps/desktop/src/shell/shell.h"
#include "platform/kit/context.h"

#include <string>

namespace orvix_desktop {

// The room page's confirmed removal: the room leaves the cached rooms and, while an account is
// known, stays hidden for it (signed out, the next rooms fetch brings it back). Saves, notifies.
void hide_room(Shell& shell, kit::Context<Shell>& cx, const std::string& room_id);

// The notices are dismissed (the store notice too). No notify: the view that asked renders again by itself.
void clear_notice_text(Shell& shell);

}  // namespace orvix_desktop
