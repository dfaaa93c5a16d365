/*
 * Builds the room page's model in one pass over the store. The saved room and the room's past
 * calls are looked up first, since title, subtitle, flags and live card all depend on them; the
 * call label then follows from the finished live card. The rows come last, each made on its own
 * and then compared with the one before to drop repeated day headings. The input's store must be
 * set, while its call may be null.
 */
#include "apps/desktop/src/windows/home/room_page_model.h"

#include <algorithm>

#include <fmt/format.h>

#include "apps/desktop/src/services/local_time/local_time.h"
#include "apps/desktop/src/state/shell/room_kind_label.h"
#include "apps/desktop/src/state/call/history_texts.h"
#include "apps/desktop/src/windows/home/calls_of_room.h"
#include "core/store/room_cache.h"

namespace orvix_desktop::home {
namespace {

using orvix_core::store::HistoryItem;
using orvix_core::store::RoomKind;
using orvix_core::store::SavedRoom;

std::string join_parts(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += " \u00B7 ";
    text += part;
  }
  return text;
}

// An empty owner marks a room known only by its link, so no kind or count is given. Otherwise the
// counts follow the kind: 5 people and 2 invited end in "5 people · 2 invited". Unknown counts are
// left out, and a public room gets no people count.
std::string saved_subtitle(const SavedRoom& room) {
  if (room.owner.empty()) return "Saved link";
  std::vector<std::string> parts{std::string(shell::room_kind_label(room.kind))};
  if (room.kind != RoomKind::Public && room.people) {
    parts.push_back(*room.people == 1 ? std::string("Just you")
                                      : fmt::format("{} people", *room.people));
  }
  if (room.invited && *room.invited > 0) parts.push_back(fmt::format("{} invited", *room.invited));
  return join_parts(parts);
}

// The user's own call wins over the stored live state, so the card also appears for a room that
// isn't saved. `in.call` must be set when `in_this_call` is true.
std::optional<RoomLiveCard> live_card(const RoomPageInput& in, const SavedRoom* saved,
                                      bool in_this_call) {
  if (in_this_call) {
    RoomLiveCard card{.in_this_call = true, .status = "You're in this call"};
    card.faces = in.call->people;
    // The text leaves out the first entry, while the faces keep it. The empty case is split off
    // because subspan(1) of an empty span is undefined.
    const std::span<const std::string> others =
        in.call->people.empty() ? std::span<const std::string>()
                                : std::span<const std::string>(in.call->people).subspan(1);
    card.people = call::describe_call_people(others);
    if (in.call->connected) card.minutes = in.call->minutes;
    return card;
  }
  if (saved == nullptr || !saved->live_state) return std::nullopt;
  const auto& live = *saved->live_state;
  if (live.count == 0 || in.now - live.received_at >= kRoomLiveMaxAgeSecs) return std::nullopt;
  RoomLiveCard card{.status = "Call in progress"};
  if (live.names) card.faces = *live.names;
  card.people = call::describe_room_people(live);
  if (live.since) {
    // Whole minutes, rounded down: a start 150 s ago gives 2. A start ahead of this clock is
    // raised to 0 before the cast, which would otherwise turn a negative value into a huge one.
    card.minutes = static_cast<std::uint64_t>(std::max<std::int64_t>(in.now - *live.since, 0) / 60);
  }
  return card;
}

RoomCallRow call_row(const HistoryItem& call, std::size_t index, std::int64_t now) {
  RoomCallRow row;
  row.index = index;
  const auto started = static_cast<std::int64_t>(call.started);
  row.faces = call.people;
  row.transcript = !call.transcript.empty();
  row.recordings = !call.recordings.empty();
  // A start of 0 marks a call that never connected; its duration stays unset. The heading is
  // filled in on both branches, and room_page_model clears the repeats.
  if (call.started == 0) {
    row.heading = "Didn't connect";
    row.time = "\u2013";
    row.people = "Didn't connect";
  } else {
    row.heading = call::format_day_label(started, now);
    row.time = local_time::clock_text(started);
    row.people = call.people.empty() ? std::string("Nobody else joined")
                                     : call::describe_call_people(call.people);
    row.duration = call::duration_text(call.duration_secs);
  }
  return row;
}

}  // namespace

std::string RoomLiveCard::duration() const {
  if (!minutes) return {};
  return *minutes == 0 ? std::string("just started") : fmt::format("{} min", *minutes);
}

RoomPageModel room_page_model(const RoomPageInput& in) {
  const auto& store = *in.store;
  RoomPageModel model;
  const auto found = std::ranges::find(store.rooms, in.room_id, &SavedRoom::id);
  const SavedRoom* saved = found != store.rooms.end() ? &*found : nullptr;
  const auto calls = home::calls_of_room(store.history, in.room_id);
  const HistoryItem* first_call = calls.empty() ? nullptr : calls.front();

  model.saved = saved != nullptr;
  // True when there are no calls, so the title below reads `first_call->room_name` only when a
  // call exists.
  model.one_time = first_call == nullptr || first_call->one_time;
  if (saved) {
    model.title = saved->name;
    model.subtitle = saved_subtitle(*saved);
  } else {
    model.title = model.one_time ? call::quick_call_title(first_call) : first_call->room_name;
    model.subtitle = model.one_time ? "Quick call" : "A link you joined";
  }
  // Ownership needs a saved room, which is why the tooltip below can read `saved->kind` once
  // `owned` holds.
  model.owned = saved && in.principal_id && *in.principal_id == saved->owner;
  model.kept = model.owned || (saved && orvix_core::store::is_room_bookmarked(store, in.room_id));
  model.armed = in.pending_removal && *in.pending_removal == in.room_id;
  model.access_tooltip =
      model.owned && saved->kind == RoomKind::Private ? "Invite people" : "People and access";

  const bool in_this_call = in.call != nullptr && in.call->room_id == in.room_id;
  model.live = live_card(in, saved, in_this_call);
  // "Join" is for a call the user is not in yet; during their own call the label stays "Call".
  model.call_label = model.live && !model.live->in_this_call ? "Join" : "Call";

  std::optional<std::string> last_day;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    RoomCallRow row = call_row(*calls[i], i, in.now);
    // Only neighbours are compared: two calls of one day, an unconnected one, then another of that
    // day give day, none, "Didn't connect", day.
    if (row.heading == last_day) {
      row.heading.reset();
    } else {
      last_day = row.heading;
    }
    model.calls.push_back(std::move(row));
  }
  return model;
}

}  // namespace orvix_desktop::home
