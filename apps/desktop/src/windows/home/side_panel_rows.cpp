/*
 * Turns the store's history and saved rooms into ready-made strings and counts. The History list
 * is built in one walk from the newest call, carrying the last day seen and a counter for each
 * room. A room's row combines its newest call, its member counts and whoever is in its call now,
 * where the watched call takes precedence over the stored live state. History rows point into the
 * store, so they must not outlive it or a change to its history.
 */
#include "apps/desktop/src/windows/home/side_panel_rows.h"

#include <algorithm>
#include <map>
#include <span>

#include <fmt/format.h>

#include "apps/desktop/src/services/local_time/local_time.h"
#include "apps/desktop/src/state/call/history_texts.h"

namespace orvix_desktop::home {

using orvix_core::store::HistoryItem;
using orvix_core::store::RoomKind;
using orvix_core::store::SavedRoom;
using orvix_core::store::Store;

std::string call_pill_time(const HomeCallState& state) {
  if (!state.connected) return "Joining…";
  if (state.minutes == 0) return "Now";
  return fmt::format("{} min", state.minutes);
}

// A `received_at` ahead of `now` gives a negative age and counts as fresh too.
bool live_state_fresh(const orvix_core::store::Live& live, std::int64_t now) {
  return now <= 0 || now - live.received_at < kLiveStateMaxAgeSecs;
}

std::vector<HistoryRow> history_rows(const Store& store, std::int64_t now) {
  std::vector<HistoryRow> rows;
  // The keys are views of the room ids in the store, which stays unchanged during the walk.
  std::map<std::string_view, std::size_t> seen_of_room;
  std::optional<std::string> last_day;
  const std::size_t count = std::min(store.history.size(), kMaxHistoryRows);
  rows.reserve(count);
  for (std::size_t n = 0; n < count; ++n) {
    const HistoryItem& call = store.history[n];
    const auto started = static_cast<std::int64_t>(call.started);
    HistoryRow row;
    row.call = &call;
    std::string day = started == 0 ? "Didn't connect" : call::format_day_label(started, now);
    // The heading is copied before `day` is moved into `last_day`; the other order would read a
    // moved-from string.
    if (day != last_day) row.day_heading = day;
    last_day = std::move(day);
    // A room met for the first time starts at 0, so calls of rooms A, B, A get positions 0, 0, 1.
    // The row limit cuts off only the oldest calls and leaves these numbers unaffected.
    row.position = seen_of_room[call.room_id]++;
    const auto saved = std::ranges::find(store.rooms, call.room_id, &SavedRoom::id);
    // The saved room's current name wins over the name kept with the call, so a renamed room shows
    // its new name on old calls as well.
    if (saved != store.rooms.end()) {
      row.title = saved->name;
    } else if (call.one_time) {
      row.title = call::quick_call_title(&call);
    } else {
      row.title = call.room_name;
    }
    if (started == 0) {
      row.second_line = "Didn't connect";
    } else {
      // The list holds the others, so the user is added: two names give "3 people".
      const std::string people =
          call.people.empty() ? "just you" : fmt::format("{} people", call.people.size() + 1);
      row.second_line = fmt::format("{} · {} · {}", local_time::clock_text(started),
                                    call::duration_text(call.duration_secs), people);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

RoomRow room_row(const Store& store, const SavedRoom& room, const HomeCallState* watched,
                 std::int64_t now) {
  RoomRow row;
  // The history runs from newest to oldest, so the first match is the room's latest call.
  const auto newest = std::ranges::find(store.history, room.id, &HistoryItem::room_id);
  const std::string when = newest == store.history.end()
                               ? std::string("No calls yet")
                               : call::history_row_when(static_cast<std::int64_t>(newest->started),
                                                        newest->duration_secs, true, now);
  row.second_line = room.owner.empty() ? fmt::format("Saved link · {}", when) : when;

  if (room.people && room.kind != RoomKind::Public) {
    row.people = room.people;
    row.people_tooltip = *room.people == 1
                             ? std::string("Only you can join")
                             : fmt::format("{} people can join, you included", *room.people);
    // Pending invitations are mentioned only along with a people count, never on their own.
    if (room.invited && *room.invited > 0) {
      row.people_tooltip += *room.invited == 1
                                ? std::string(" · 1 invitation not accepted yet")
                                : fmt::format(" · {} invitations not accepted yet", *room.invited);
    }
  }

  const bool fresh = room.live_state && live_state_fresh(*room.live_state, now);
  // The watched call needs no freshness check. Its badge counts every entry, while the tooltip
  // skips the first, with the empty list kept away from subspan(1).
  if (watched != nullptr && watched->room_id == room.id) {
    row.live = watched->people.size();
    const std::span<const std::string> others(watched->people);
    row.live_tooltip =
        fmt::format("In the call now: {}",
                    call::describe_call_people(others.empty() ? others : others.subspan(1)));
  } else if (fresh) {
    row.live = room.live_state->count;
    row.live_tooltip =
        fmt::format("In the call now: {}", call::describe_room_people(*room.live_state));
  }
  // Depends on the stored live state alone, not on the watched call; a stale state or a count of 0
  // gives "Start a call".
  row.join_tooltip = fresh && room.live_state->count > 0
                         ? fmt::format("Join {}", call::describe_room_people(*room.live_state))
                         : std::string("Start a call");
  return row;
}

}  // namespace orvix_desktop::home
