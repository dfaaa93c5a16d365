// Which page the home window shows, and the rules that keep that choice valid as the store
// changes: the first page at open, the newest call after a call ends, a past call that stays
// on the same call while newer ones come in front of it, and the reset when the account
// changes.
//
// Pure functions over the store; the Home (home.h) applies them on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/store.h"

namespace orvix_desktop::home {

enum class PageKind : std::uint8_t { None, Room, PastCall };

// The side panel's list.
enum class SideTab : std::uint8_t { Rooms = 0, History = 1 };

// The tab of the past-call page.
enum class PastCallTab : std::uint8_t { Transcript = 0, Summary = 1, Recordings = 2 };

struct HomeSelection {
  PageKind kind = PageKind::None;
  std::string room_id;    // the room, or the room of the past call
  std::size_t index = 0;  // past call: its position among the room's calls, 0 the newest
  std::optional<std::uint64_t> call_key;  // past call: its key when it was found
  bool operator==(const HomeSelection&) const = default;
};

[[nodiscard]] bool is_saved_room(const orvix_core::store::Store& store, std::string_view room_id);

// The selection of a room page, or of the `index`-th call of the room (the newest without one).
[[nodiscard]] HomeSelection room_page(std::string_view room_id);
[[nodiscard]] HomeSelection past_call_page(const orvix_core::store::Store& store,
                                           std::string_view room_id,
                                           std::optional<std::size_t> index);

struct HomePage {
  HomeSelection selection;
  SideTab side_tab = SideTab::Rooms;
};

// The page a new home window opens on: the room of the current call when that room is saved;
// else the newest call's saved room, or the newest call itself on the History list; else the
// first saved room; else none.
[[nodiscard]] HomePage first_page(const orvix_core::store::Store& store,
                                  std::optional<std::string_view> call_room_id);

// The newest call as a past call, listed under Rooms when its room is saved and under History
// when not; none with an empty history.
[[nodiscard]] std::optional<HomePage> newest_call_page(const orvix_core::store::Store& store);

// The account the Home last saw, to tell a sign-in as someone else from a refreshed token.
struct SeenAccount {
  std::optional<std::string> principal;
  std::optional<std::string> token;
};

// Whether the account changed since `seen`; `seen` then remembers the present one.
[[nodiscard]] bool note_account(SeenAccount& seen, const std::optional<std::string>& token,
                                const std::optional<std::string>& principal);

enum class SelectionCheck : std::uint8_t {
  Kept,      // nothing to do, or the past call found at its new position
  RoomPage,  // the past call left the history: its room page instead
  Cleared,   // neither the call nor its room is known any more
};

// Keeps a past-call selection on its call after the history changed; then, with nothing
// selected, takes the first saved room. A room selection is not checked here.
[[nodiscard]] SelectionCheck check_selection(HomeSelection& selection,
                                             const orvix_core::store::Store& store);

}  // namespace orvix_desktop::home
