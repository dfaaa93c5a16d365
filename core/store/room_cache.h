#pragma once

// The room cache: the rooms of the account signed in last (`Store::rooms`), with per-account
// local names (`bookmarks`) and rooms removed on this computer (`hidden_rooms`). These
// operations decide what enters the list, in which order and under which name.
//
// Every operation changes the `Store` it is given and nothing else; none fails, and one that
// does not apply does nothing. `rooms_revision` counts local changes, so that a room list
// requested before such a change can be recognised and dropped. The Shell runs them on the
// main thread and saves the store afterwards (except after the periodic background reload).
//
// Terms: the current principal is `rooms_principal`; a room is bookmarked when the current
// principal's bookmarks have its id and it is not hidden; a room is the account's own when
// its `owner` is not empty and equals the current principal; a transient room is a "direct"
// room with `expires` that is not bookmarked. Ids and names compare byte for byte.

#include <string_view>
#include <vector>

#include "core/store/saved_room.h"
#include "core/store/store.h"

namespace orvix_core::store {

// Makes `principal_id` the current principal; another account's rooms are dropped, while
// every account's bookmarks and hidden rooms are kept.
void set_rooms_principal(Store& store, std::string_view principal_id);

[[nodiscard]] bool is_saved_room_hidden(const Store& store, std::string_view room_id);
[[nodiscard]] bool is_room_bookmarked(const Store& store, std::string_view room_id);

// Gives a cached room a new name (trimmed; a blank name changes nothing), and the bookmark of
// an own room too.
void rename_saved_room(Store& store, std::string_view room_id, std::string_view name);

// Changes the local name of a bookmarked room (trimmed; a blank name changes nothing), and
// with it the cached room and every past call of the room.
void set_bookmark_name(Store& store, std::string_view room_id, std::string_view name);

// Puts one room from the service into the list, or drops it when it is hidden or transient.
// A known id keeps its place; a new one goes to the front.
void upsert_saved_room(Store& store, SavedRoom room);

// Replaces the list by the service's list of the account's rooms, keeping live states and
// adding back bookmarked rooms the service left out. Not a local change: `rooms_revision`
// ends as it began.
void replace_saved_rooms(Store& store, std::vector<SavedRoom> rooms);

// The room of a past call was kept as a lasting room (answer of POST /rooms/{id}/keep):
// unhides and bookmarks it under `name`, marks its past calls, then upserts `kept`.
void keep_room_from_past_call(Store& store, std::string_view room_id, std::string_view name,
                              SavedRoom kept);

// The room was closed for everyone: it leaves the list and every account's bookmarks and
// hidden rooms.
void remove_closed_room(Store& store, std::string_view room_id);

// The room was removed from the list on this computer.
void hide_saved_room(Store& store, std::string_view room_id);

// Brings back the current principal's hidden rooms (the caller then refreshes the account).
void restore_hidden_rooms(Store& store);

// Sign-out, or the token was refused: the cached rooms and their principal are forgotten.
void forget_rooms(Store& store);

}  // namespace orvix_core::store
