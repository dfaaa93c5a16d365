/*
 * Works out which page and which side tab the home window shows from the saved rooms and the call
 * history, whose front entry is taken as the newest call. A past call is held by position and key
 * together: past_call_page records the key, and check_selection later uses it to find the position
 * again. note_account stands apart from the pages and compares the present token and principal
 * with those last seen.
 */
#include "apps/desktop/src/windows/home/home_selection.h"

#include <algorithm>

#include "apps/desktop/src/windows/home/calls_of_room.h"

namespace orvix_desktop::home {

using orvix_core::store::Store;

bool is_saved_room(const Store& store, std::string_view room_id) {
  return std::ranges::any_of(store.rooms, [&](const auto& room) { return room.id == room_id; });
}

HomeSelection room_page(std::string_view room_id) {
  return HomeSelection{PageKind::Room, std::string(room_id), 0, std::nullopt};
}

HomeSelection past_call_page(const Store& store, std::string_view room_id,
                             std::optional<std::size_t> index) {
  HomeSelection selection{PageKind::PastCall, std::string(room_id), index.value_or(0),
                          std::nullopt};
  const auto calls = calls_of_room(store.history, room_id);
  // An index past the end leaves the key empty, as index 2 does in a room with two calls.
  // check_selection then has nothing to search for and leaves that selection as it is.
  if (selection.index < calls.size()) selection.call_key = call_key_of(*calls[selection.index]);
  return selection;
}

HomePage first_page(const Store& store, std::optional<std::string_view> call_room_id) {
  if (call_room_id && is_saved_room(store, *call_room_id)) {
    return HomePage{room_page(*call_room_id), SideTab::Rooms};
  }
  if (!store.history.empty()) {
    const auto& newest = store.history.front();
    if (is_saved_room(store, newest.room_id)) {
      return HomePage{room_page(newest.room_id), SideTab::Rooms};
    }
    return HomePage{past_call_page(store, newest.room_id, 0), SideTab::History};
  }
  if (!store.rooms.empty()) return HomePage{room_page(store.rooms.front().id), SideTab::Rooms};
  return HomePage{};
}

std::optional<HomePage> newest_call_page(const Store& store) {
  if (store.history.empty()) return std::nullopt;
  const auto& newest = store.history.front();
  const SideTab tab = is_saved_room(store, newest.room_id) ? SideTab::Rooms : SideTab::History;
  return HomePage{past_call_page(store, newest.room_id, std::nullopt), tab};
}

bool note_account(SeenAccount& seen, const std::optional<std::string>& token,
                  const std::optional<std::string>& principal) {
  bool changed = false;
  if (token.has_value() != seen.token.has_value()) {
    // A token that appears or disappears is a sign-in or a sign-out, whatever the principal says.
    changed = true;
  } else if (token && *token != *seen.token && !seen.principal) {
    // With no principal remembered, a new token cannot be told from another account's, so it
    // counts as a change. With one remembered, going from token A to B is a change only if the
    // principal passed in differs too.
    changed = true;
  } else if (principal && seen.principal && *principal != *seen.principal) {
    changed = true;
  }
  seen.token = token;
  // A missing principal does not erase the remembered one while a token is present, so a later
  // call can still compare against it. Signing out erases it.
  if (principal) seen.principal = principal;
  if (!token) seen.principal.reset();
  return changed;
}

SelectionCheck check_selection(HomeSelection& selection, const Store& store) {
  SelectionCheck result = SelectionCheck::Kept;
  // A key of 0 is treated like no key: the selection keeps its position without a search.
  if (selection.kind == PageKind::PastCall && selection.call_key && *selection.call_key != 0) {
    const auto calls = calls_of_room(store.history, selection.room_id);
    const auto found = std::ranges::find_if(
        calls, [&](const auto* call) { return call_key_of(*call) == *selection.call_key; });
    if (found != calls.end()) {
      // If the selected call was at index 0 and one newer call of the room came in front, it is
      // found at 1 and the page stays on the same call.
      selection.index = static_cast<std::size_t>(found - calls.begin());
    } else {
      selection = room_page(selection.room_id);
      result = SelectionCheck::RoomPage;
      // A room that is not saved keeps its room page as long as other calls of it remain in the
      // history.
      if (!is_saved_room(store, selection.room_id) && calls.empty()) {
        selection = HomeSelection{};
        result = SelectionCheck::Cleared;
      }
    }
  }
  // This also runs after the selection was cleared above, so the result can be Cleared while the
  // selection already names the first saved room.
  if (selection.kind == PageKind::None && !store.rooms.empty()) {
    selection = room_page(store.rooms.front().id);
  }
  return result;
}

}  // namespace orvix_desktop::home
