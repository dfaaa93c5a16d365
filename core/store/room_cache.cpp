/*
 * Keeps the cached room list in step with the service while each account's bookmarks and hidden
 * rooms decide what is shown and under which name. Rooms from the service enter through
 * upsert_saved_room, which filters, settles the name and merges with the cached copy;
 * replace_saved_rooms runs a whole list through it and then restores what the service does not
 * send. The per-account maps are looked up by `rooms_principal`, so without one nothing counts as
 * hidden, bookmarked or own.
 */
#include "core/store/room_cache.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "core/store/history_list.h"
#include "core/text/white_space.h"

namespace orvix_core::store {
namespace {

// Returns null both without a current principal and when that account has no entry. It uses find,
// not operator[], so that asking never creates an empty entry.
Bookmarks* current_bookmarks(Store& store) {
  if (!store.rooms_principal) return nullptr;
  auto it = store.bookmarks.find(*store.rooms_principal);
  return it == store.bookmarks.end() ? nullptr : &it->second;
}

// The cast is sound because the other overload only looks up and modifies nothing.
const Bookmarks* current_bookmarks(const Store& store) {
  return current_bookmarks(const_cast<Store&>(store));
}

bool is_own_room(const Store& store, const SavedRoom& room) {
  return !room.owner.empty() && store.rooms_principal && room.owner == *store.rooms_principal;
}

// The pointer goes into `store.rooms`, so it must not be used after a room is inserted or erased.
SavedRoom* find_room(Store& store, std::string_view room_id) {
  for (SavedRoom& room : store.rooms) {
    if (room.id == room_id) return &room;
  }
  return nullptr;
}

void erase_rooms(Store& store, std::string_view room_id) {
  std::erase_if(store.rooms, [&](const SavedRoom& room) { return room.id == room_id; });
}

}  // namespace

void set_rooms_principal(Store& store, std::string_view principal_id) {
  // Signing in again as the same account keeps the cached rooms and leaves the revision alone.
  if (store.rooms_principal && *store.rooms_principal == principal_id) return;
  ++store.rooms_revision;
  store.rooms.clear();
  store.rooms_principal = std::string(principal_id);
}

bool is_saved_room_hidden(const Store& store, std::string_view room_id) {
  if (!store.rooms_principal) return false;
  auto it = store.hidden_rooms.find(*store.rooms_principal);
  if (it == store.hidden_rooms.end()) return false;
  return it->second.contains(std::string(room_id));
}

bool is_room_bookmarked(const Store& store, std::string_view room_id) {
  if (is_saved_room_hidden(store, room_id)) return false;
  const Bookmarks* bookmarks = current_bookmarks(store);
  return bookmarks != nullptr && bookmarks->contains(std::string(room_id));
}

void rename_saved_room(Store& store, std::string_view room_id, std::string_view name) {
  const std::string_view trimmed = text::trim_white_space(name);
  if (trimmed.empty()) return;
  // Counted before the lookup, so a rename of a room that is not cached still marks older list
  // requests as outdated.
  ++store.rooms_revision;
  SavedRoom* room = find_room(store, room_id);
  if (room == nullptr) return;
  // For another owner's room the bookmark holds a name chosen locally, so it is left alone here.
  if (Bookmarks* bookmarks = current_bookmarks(store); bookmarks && is_own_room(store, *room)) {
    if (auto it = bookmarks->find(room->id); it != bookmarks->end()) it->second = trimmed;
  }
  room->name = trimmed;
}

void set_bookmark_name(Store& store, std::string_view room_id, std::string_view name) {
  // A copy, not a view: `name` may point into the very bookmark that is overwritten below.
  const std::string trimmed(text::trim_white_space(name));
  if (trimmed.empty()) return;
  Bookmarks* bookmarks = current_bookmarks(store);
  if (bookmarks == nullptr) return;
  auto it = bookmarks->find(std::string(room_id));
  if (it == bookmarks->end()) return;
  it->second = trimmed;
  rename_saved_room(store, room_id, trimmed);
  // Past calls carry their own copy of the room's name, so each one must be updated as well.
  for (HistoryItem& item : store.history) {
    if (item.room_id == room_id) item.room_name = trimmed;
  }
}

void upsert_saved_room(Store& store, SavedRoom room) {
  // Counted even when the room is then dropped; replace_saved_rooms undoes these counts.
  ++store.rooms_revision;
  if (is_saved_room_hidden(store, room.id)) return;
  // A quick-call room that was not kept stays out of the list. A bookmark lets it in, which is why
  // keep_room_from_past_call bookmarks before it upserts.
  if (room.kind == RoomKind::Direct && room.expires && !is_room_bookmarked(store, room.id)) return;

  if (is_own_room(store, room)) {
    // A bookmark of one's own room follows the name on the service.
    set_bookmark_name(store, room.id, room.name);
  } else if (const Bookmarks* bookmarks = current_bookmarks(store)) {
    // For another owner's room the local name wins: if the service says "Team" and the bookmark
    // "Work", "Work" is cached.
    if (auto it = bookmarks->find(room.id); it != bookmarks->end()) room.name = it->second;
  }

  if (SavedRoom* cached = find_room(store, room.id)) {
    // The two counts are kept as a pair: without `people`, both come from the cached copy, even if
    // the new record gives `invited`.
    if (!room.people) {
      room.people = cached->people;
      room.invited = cached->invited;
    }
    if (!room.live_state) room.live_state = std::move(cached->live_state);
    *cached = std::move(room);
  } else {
    store.rooms.insert(store.rooms.begin(), std::move(room));
  }
}

void replace_saved_rooms(Store& store, std::vector<SavedRoom> rooms) {
  // Each upsert below raises the counter, so its value is saved here and put back at the end.
  const std::uint64_t revision = store.rooms_revision;

  // Live states are set aside because the list is emptied before the upserts, which then find no
  // cached copy to take them from.
  std::unordered_map<std::string, Live> live_states;
  for (SavedRoom& room : store.rooms) {
    if (room.live_state) live_states.insert_or_assign(room.id, std::move(*room.live_state));
  }
  store.rooms.clear();

  // Runs backwards because new rooms go to the front: for A, B, C it inserts C, then B, then A,
  // which gives A, B, C again. If an id occurs twice, the earlier record is merged last, into the
  // place of the later one.
  for (auto it = rooms.rbegin(); it != rooms.rend(); ++it) upsert_saved_room(store, std::move(*it));

  for (SavedRoom& room : store.rooms) {
    if (room.live_state) continue;
    if (auto kept = live_states.find(room.id); kept != live_states.end()) {
      room.live_state = kept->second;
    }
  }

  if (const Bookmarks* bookmarks = current_bookmarks(store)) {
    for (const auto& [room_id, name] : *bookmarks) {
      // Bookmarked rooms the service left out return at the end of the list with only id and name;
      // the other fields keep their defaults.
      if (is_saved_room_hidden(store, room_id) || find_room(store, room_id) != nullptr) continue;
      SavedRoom room;
      room.id = room_id;
      room.name = name;
      store.rooms.push_back(std::move(room));
    }
  }

  store.rooms_revision = revision;
}

void keep_room_from_past_call(Store& store, std::string_view room_id, std::string_view name,
                              SavedRoom kept) {
  ++store.rooms_revision;
  if (store.rooms_principal) {
    const std::string& principal = *store.rooms_principal;
    // Must come before the upsert, which drops hidden rooms.
    if (auto hidden = store.hidden_rooms.find(principal); hidden != store.hidden_rooms.end()) {
      hidden->second.erase(std::string(room_id));
    }
    store.bookmarks[principal].insert_or_assign(std::string(room_id), std::string(name));
    // With this entry in place the upsert finds a known id and fills it where it stands, instead
    // of adding it at the front.
    if (find_room(store, room_id) == nullptr) {
      SavedRoom room;
      room.id = room_id;
      room.name = name;
      store.rooms.push_back(std::move(room));
    }
    (void)mark_room_kept(store.history, room_id, name);
  }
  upsert_saved_room(store, std::move(kept));
}

void remove_closed_room(Store& store, std::string_view room_id) {
  ++store.rooms_revision;
  erase_rooms(store, room_id);
  const std::string id(room_id);
  // Goes through every account, not just the current one, since the room is gone for all of them.
  for (auto& [principal, bookmarks] : store.bookmarks) bookmarks.erase(id);
  for (auto& [principal, hidden] : store.hidden_rooms) hidden.erase(id);
}

void hide_saved_room(Store& store, std::string_view room_id) {
  ++store.rooms_revision;
  // The bookmark stays, so restore_hidden_rooms can bring the room back under its local name.
  if (store.rooms_principal)
    store.hidden_rooms[*store.rooms_principal].insert(std::string(room_id));
  erase_rooms(store, room_id);
}

void restore_hidden_rooms(Store& store) {
  if (store.rooms_principal) store.hidden_rooms.erase(*store.rooms_principal);
  // Runs after the hidden set is erased, so hidden rooms with a bookmark are added back at once.
  // The list moves into the argument, so the live states travel inside the rooms.
  replace_saved_rooms(store, std::move(store.rooms));
  ++store.rooms_revision;
}

void forget_rooms(Store& store) {
  // Signing out twice counts once. Bookmarks and hidden rooms stay, ready for the account's next
  // sign-in.
  if (store.rooms_principal) ++store.rooms_revision;
  store.rooms.clear();
  store.rooms_principal.reset();
}

}  // namespace orvix_core::store
