// What the room page shows, derived afresh at every render from the store, the signed-in
// account, the current call's summary and two fields of the Home: title and subtitle, which
// header actions apply, the live card and the room's past calls by day. Pure apart from the
// local time zone of the clock texts; the page (room_page.h) turns it into elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/src/windows/home/home_call_state.h"
#include "core/store/store.h"

namespace orvix_desktop::home {

// A live state is shown while it is younger than this (89 s old: live; 90 s: not).
inline constexpr std::int64_t kRoomLiveMaxAgeSecs = 90;

// "You're in this call" or "Call in progress", with who is there.
struct RoomLiveCard {
  bool in_this_call = false;
  std::string status;
  std::vector<std::string> faces;
  std::string people;
  std::optional<std::uint64_t> minutes;  // none when the start is unknown
  // "just started" or "{} min"; empty without minutes.
  [[nodiscard]] std::string duration() const;
};

// One past call of the room, in the order the history keeps them.
struct RoomCallRow {
  std::size_t index = 0;               // among the room's calls; 0 is the newest
  std::optional<std::string> heading;  // the day, before the first call of each day
  std::string time;                    // "14:05", or "–" for a call that never connected
  std::vector<std::string> faces;
  std::string people;
  bool transcript = false;
  bool recordings = false;
  std::optional<std::string> duration;  // none for a call that never connected
};

struct RoomPageModel {
  bool saved = false;  // among the cached rooms
  bool owned = false;
  bool kept = false;  // owned or bookmarked: the settings button shows
  bool armed = false;
  bool one_time = true;  // not saved: the newest call was on a one-time link (or there is none)
  std::string title;
  std::string subtitle;
  std::string access_tooltip;
  std::string call_label;  // "Join" while a call goes on in the room, else "Call"
  std::optional<RoomLiveCard> live;
  std::vector<RoomCallRow> calls;
};

struct RoomPageInput {
  std::string_view room_id;
  const orvix_core::store::Store* store = nullptr;
  std::optional<std::string_view> principal_id;
  const home::HomeCallState* call = nullptr;  // none without a current call
  std::optional<std::string_view> pending_removal;
  std::int64_t now = 0;  // Unix seconds
};

[[nodiscard]] RoomPageModel room_page_model(const RoomPageInput& input);

}  // namespace orvix_desktop::home
