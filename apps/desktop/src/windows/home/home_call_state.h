// The current call as the home window shows it: the side panel's call pill, the live badge of
// its room and whether "Call again" can be pressed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kit/app/entity.h"

namespace orvix_desktop::home {

struct HomeCallState {
  bool connected = false;     // the call has a connection start time
  std::uint64_t minutes = 0;  // whole minutes since then; 0 when not connected
  std::string room_id;
  std::string room_name;            // the saved room's name, else the call's, else "Call"
  std::vector<std::string> people;  // the user first, then the others in the call's order
  kit::EntityId call = 0;           // the call entity
  bool call_window_open = false;

  // Equal when nothing the home window shows differs; the minutes count only while connected.
  friend bool operator==(const HomeCallState& a, const HomeCallState& b) {
    return a.call == b.call && a.call_window_open == b.call_window_open && a.room_id == b.room_id &&
           a.room_name == b.room_name && a.people == b.people && a.connected == b.connected &&
           (!a.connected || a.minutes == b.minutes);
  }
};

// The call pill's time: "Joining…" until the call connects, "Now" in its first minute, then
// "{} min".
[[nodiscard]] std::string call_pill_time(const HomeCallState& state);

}  // namespace orvix_desktop::home
