// An invitation opened from a link ("<web origin>/?room=<id>&invite=<token>", or the program's
// own link with "?invite=<token>"): the service is asked to accept it for the signed-in
// account (POST /rooms/<id>/invites/<token>/accept), which makes them a member of a private
// room; then the home lists the room and its call starts. A refused invitation (used, revoked,
// expired, for another address) is told in the home window, and nothing starts and nothing is
// kept. The token is never logged. Main thread only.
#pragma once

#include <string>

#include "apps/desktop/src/state/shell/shell.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::account {

// The Shell hook `accept_invitation`: runs inside an update of the Shell with a session token.
void accept_invitation(shell::Shell& shell, kit::Context<shell::Shell>& cx, std::string room_id,
                       std::string token);

}  // namespace orvix_desktop::account
