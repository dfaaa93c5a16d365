/*
 * Gathers what the Call, its members and the store know into one value, which the home window
 * keeps and compares with the next one to decide whether to redraw.
 */
#include "apps/desktop/src/windows/home/call_summary.h"

#include <algorithm>
#include <chrono>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/member.h"

namespace orvix_desktop::home {

HomeCallState read_home_call_state(kit::App& app, const kit::Entity<call::Call>& call,
                                   const orvix_core::store::Store& store) {
  const call::Call& c = app.read(call);
  HomeCallState state;
  state.call = call.id();
  state.room_id = c.room;
  state.call_window_open = c.regular_window;
  if (c.started_at) {
    state.connected = true;
    const auto since = app.executor().now() - *c.started_at;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // 125 s gives 2 and 59 s gives 0. A negative span must not reach the unsigned cast, where it
    // would become a huge number.
    state.minutes = secs > 0 ? static_cast<std::uint64_t>(secs) / 60 : 0;
  }
  const auto saved = std::ranges::find(store.rooms, c.room, &orvix_core::store::SavedRoom::id);
  // A saved room with an empty name falls through to the call's own name.
  if (saved != store.rooms.end() && !saved->name.empty()) {
    state.room_name = saved->name;
  } else if (!c.room_name.empty()) {
    state.room_name = c.room_name;
  } else {
    state.room_name = "Call";
  }
  state.people.push_back(app.read(c.me).name);
  for (const auto& member : c.members) state.people.push_back(app.read(member).name);
  return state;
}

}  // namespace orvix_desktop::home
