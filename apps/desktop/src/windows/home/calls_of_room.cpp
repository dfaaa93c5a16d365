/*
 * Filters the history in one pass and returns pointers into the caller's vector, so they hold only
 * while that vector is unchanged.
 */
#include "apps/desktop/src/windows/home/calls_of_room.h"

namespace orvix_desktop::home {

std::vector<const orvix_core::store::HistoryItem*> calls_of_room(
    const std::vector<orvix_core::store::HistoryItem>& history, std::string_view room_id) {
  std::vector<const orvix_core::store::HistoryItem*> calls;
  for (const auto& item : history) {
    if (item.room_id == room_id) calls.push_back(&item);
  }
  return calls;
}

}  // namespace orvix_desktop::home
