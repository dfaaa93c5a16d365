/*
 * Maps each room kind to fixed text; the returned view points to a string literal, so it stays
 * valid.
 */
#include "apps/desktop/src/state/shell/room_kind_label.h"

namespace orvix_desktop::shell {

using orvix_core::store::RoomKind;

std::string_view room_kind_label(RoomKind kind) {
  switch (kind) {
    case RoomKind::Direct:
      return "1-to-1 call";
    case RoomKind::Public:
      return "Public room";
    case RoomKind::Private:
      return "Private room";
  }
  // Reached only by a value outside the enumerators.
  return "Private room";
}

}  // namespace orvix_desktop::shell
