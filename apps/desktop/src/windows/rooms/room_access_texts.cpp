/*
 * Builds the fixed sentence for each kind of room and the line that says until when an unused room
 * stays available.
 */
#include "apps/desktop/src/windows/rooms/room_access_texts.h"

#include <algorithm>

#include "apps/desktop/src/services/local_time/local_time.h"
#include "apps/desktop/src/state/call/history_texts.h"

namespace orvix_desktop::rooms {

using orvix_core::store::RoomKind;

std::string_view room_kind_description(RoomKind kind) {
  switch (kind) {
    case RoomKind::Direct:
      return "You and the first person to join. The same guest can return.";
    case RoomKind::Public:
      return "Anyone with the room link can join.";
    // Private shares the return after the switch, which also catches a value outside the enum.
    case RoomKind::Private:
      break;
  }
  return "Only invited members and guests can join.";
}

std::string room_expiry_text(std::int64_t expires, std::int64_t now) {
  // Day and clock both use the clamped value, so -5 reads as second 0 in each.
  const std::int64_t t = std::max<std::int64_t>(expires, 0);
  return "Available until " + call::format_day_label(t, now) + " at " + local_time::clock_text(t) +
         " if unused. Active calls stay open.";
}

}  // namespace orvix_desktop::rooms
