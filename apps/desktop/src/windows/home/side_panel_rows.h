// The side panel's lists as data: the History list's rows with their day headings and positions,
// and what each saved room's row says (second line, badges, tooltips). The panel's element
// builders (home_side_panel.h) draw them.
//
// Pure functions of the store, the watched call and the current time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/src/windows/home/home_call_state.h"
#include "core/store/store.h"

namespace orvix_desktop::home {

// At most this many of the newest calls are listed.
inline constexpr std::size_t kMaxHistoryRows = 100;
// A room's live state counts while it is younger than this.
inline constexpr std::int64_t kLiveStateMaxAgeSecs = 90;

struct HistoryRow {
  std::optional<std::string> day_heading;  // before the row, when its day differs from the last
  std::size_t position = 0;                // among the calls of its room, 0 the newest
  std::string title;
  std::string second_line;  // "14:02 · 12 min · 3 people", or "Didn't connect"
  const orvix_core::store::HistoryItem* call = nullptr;
};

[[nodiscard]] std::vector<HistoryRow> history_rows(const orvix_core::store::Store& store,
                                                   std::int64_t now);

struct RoomRow {
  std::string second_line;              // "Mon 09:30 · 45 s", "Saved link · No calls yet", ...
  std::optional<std::uint32_t> people;  // the people badge, for rooms that are not public
  std::string people_tooltip;
  std::uint64_t live = 0;  // people in the room's call now; 0 hides the live badge
  std::string live_tooltip;
  std::string join_tooltip;
};

// What the row of `room` says. `watched` is the current call, when there is one.
[[nodiscard]] RoomRow room_row(const orvix_core::store::Store& store,
                               const orvix_core::store::SavedRoom& room,
                               const HomeCallState* watched, std::int64_t now);

// Whether a room's live state was received less than 90 s ago (always, for a clock before 1970).
[[nodiscard]] bool live_state_fresh(const orvix_core::store::Live& live, std::int64_t now);

}  // namespace orvix_desktop::home
