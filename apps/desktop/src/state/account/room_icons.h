// Room icons in room lists. A list names each room's picture by the path that serves it,
// "/api/rooms/<id>/icon?v=<digest>", instead of carrying it; the program shows pictures from
// "data:image/png;base64," texts. Before a fetched list reaches the Shell, every such path is
// replaced by its picture: one already held (a picture of the Store whose digest matches, or
// one fetched earlier in this run) or one fetched now, once per digest.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/src/state/shell/session.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "core/store/saved_room.h"
#include "platform/kit/app/app.h"
#include "platform/kit/async/task.h"

namespace orvix_desktop::account {

// The digest a served icon path names, none when `icon` is not such a path.
[[nodiscard]] std::optional<std::string> served_icon_digest(std::string_view icon);

// The digest the service gives a picture: the first 32 hexadecimal characters of the SHA-256
// of its data text.
[[nodiscard]] std::string picture_digest(std::string_view data_url);

// Replaces the served icon paths of `rooms` by their pictures; `held` are pictures the program
// has (the Store's). A picture that cannot be fetched leaves the room without one this time.
// The pictures of the rooms the Shell's Store holds now, none when the Shell is gone.
[[nodiscard]] std::vector<std::string> held_icons(kit::App& app,
                                                  const kit::WeakEntity<shell::Shell>& weak);

kit::Task<void> resolve_room_icons(kit::App& app, const shell::Session& session,
                                   std::vector<orvix_core::store::SavedRoom>& rooms,
                                   std::vector<std::string> held);

}  // namespace orvix_desktop::account
