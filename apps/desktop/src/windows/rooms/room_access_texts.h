// Texts of the room-access window: what each kind of room lets people do, and the expiry line
// (the kinds' labels and the room's link are shared with the room page: state/shell's
// room_kind_label.h and room_link.h). Pure apart from reading the local time zone; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/store/saved_room.h"

namespace orvix_desktop::rooms {

// What the kind lets people do, one sentence.
[[nodiscard]] std::string_view room_kind_description(orvix_core::store::RoomKind kind);

// "Available until {day} at {hh:mm} if unused. Active calls stay open." of an expiry in Unix
// seconds (a negative one counts as 0), `now` naming today.
[[nodiscard]] std::string room_expiry_text(std::int64_t expires, std::int64_t now);

}  // namespace orvix_desktop::rooms
