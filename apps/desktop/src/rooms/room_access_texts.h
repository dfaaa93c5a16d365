// Texts of the room-access window: the kinds of room, the room's address and the expiry line.
// Pure apart from reading the local time zone (expiry line); any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/store/saved_room.h"

namespace orvix_desktop::rooms {

// "1-to-1 call", "Public room", "Private room".
[[nodiscard]] std::string_view room_kind_label(orvix_core::store::RoomKind kind);
// What the kind lets people do, one sentence.
[[nodiscard]] std::string_view room_kind_description(orvix_core::store::RoomKind kind);

// "{origin}/?room={id}": the origin without its trailing "/", the id percent-encoded.
[[nodiscard]] std::string room_access_link(std::string_view origin, std::string_view room_id);

// "Available until {day} at {hh:mm} if unused. Active calls stay open." of an expiry in Unix
// seconds (a negative one counts as 0), `now` naming today.
[[nodiscard]] std::string room_expiry_text(std::int64_t expires, std::int64_t now);

}  // namespace orvix_desktop::rooms
