#pragma once

// The most this program keeps of what the store file and the service hand it: a name longer
// than a person could have typed, or a call with more lines than any call has, would otherwise
// make every render, every save and the memory grow with it. Longer texts are cut at a
// character boundary; longer lists keep their first entries (the newest where a list is newest
// first, the earliest of a call's lines and events).

#include <cstddef>
#include <string>
#include <vector>

#include "core/store/saved_room.h"
#include "core/store/service_records.h"
#include "core/store/store.h"

namespace orvix_core::store {

// Display names, room names, the names of a call's people and of its events' subjects.
inline constexpr std::size_t kMaxNameBytes = 512;
// One said line of a call's transcript.
inline constexpr std::size_t kMaxLineBytes = 8192;
// Per call.
inline constexpr std::size_t kMaxTranscriptLines = 20'000;
inline constexpr std::size_t kMaxCallEvents = 5'000;
inline constexpr std::size_t kMaxCallPeople = 500;
// Cached rooms of one account.
inline constexpr std::size_t kMaxRooms = 2'000;

// `text` cut to at most `max_bytes`, never inside a UTF-8 sequence.
void bound_text(std::string& text, std::size_t max_bytes);

void bound_principal(Principal& principal);
void bound_rooms(std::vector<SavedRoom>& rooms);
void bound_store(Store& store);

}  // namespace orvix_core::store
