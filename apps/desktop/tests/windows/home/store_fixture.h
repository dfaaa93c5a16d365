// Test helper: small stores of saved rooms and past calls for the home window's tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/store/store.h"

namespace orvix_desktop::home::testing {

// The owner is always "p1"; a test that needs a room without one clears it afterwards.
inline orvix_core::store::SavedRoom saved_room(
    std::string id, std::string name,
    orvix_core::store::RoomKind kind = orvix_core::store::RoomKind::Private) {
  orvix_core::store::SavedRoom room;
  room.id = std::move(id);
  room.name = std::move(name);
  room.kind = kind;
  room.owner = "p1";
  return room;
}

// Every call lasts 600 seconds, shown as "10 min", even one with started 0, which counts as never
// connected.
inline orvix_core::store::HistoryItem past_call(std::string room_id, std::uint64_t started,
                                                std::uint64_t ended_ms,
                                                std::vector<std::string> people = {}) {
  orvix_core::store::HistoryItem call;
  // Has to come before the next line, which moves room_id away and would leave only " room" to
  // build on.
  call.room_name = room_id + " room";
  call.room_id = std::move(room_id);
  call.started = started;
  call.ended_ms = ended_ms;
  call.duration_secs = 600;
  call.people = std::move(people);
  return call;
}

}  // namespace orvix_desktop::home::testing
