// What a kind of room is called, on the room page and in the room-access window alike. Pure;
// any thread.
#pragma once

#include <string_view>

#include "core/store/saved_room.h"

namespace orvix_desktop::shell {

// "1-to-1 call", "Public room" or "Private room".
[[nodiscard]] std::string_view room_kind_label(orvix_core::store::RoomKind kind);

}  // namespace orvix_desktop::shell
