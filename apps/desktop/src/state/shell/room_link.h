// The link to a room that people open in a browser: the session's web origin in use, then
// "/?room=" and the room id percent-encoded as a query value. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

#include "apps/desktop/src/state/shell/session.h"

namespace orvix_desktop::shell {

[[nodiscard]] std::string room_link(const Session& session, std::string_view room_id);

}  // namespace orvix_desktop::shell
