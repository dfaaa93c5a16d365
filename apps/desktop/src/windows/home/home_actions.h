// What the home window's presses ask of the rest of the program: calls, the account, the room
// windows and settings. One function per action, installed as a global by set-up
// (`install_home_actions`); tests install recording ones. The defaults reach the Shell's hooks
// for what exists in this build and say so in the log for what does not yet; what only other
// windows can do (the room-access window, the room-settings dialog, finding the call's open
// window) start-up fills in (app/program_home_actions.h).
//
// Main thread; each action runs outside any update (it updates the Shell itself), except
// `open_room_settings`, which runs inside an update of the Home.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <string_view>

#include "platform/kit/app/entity.h"

namespace kit {
class App;
class Window;
template <class T>
class Context;
}  // namespace kit

namespace orvix_desktop::call {
struct Call;
}

namespace orvix_desktop::home {

struct Home;

struct HomeActions {
  std::function<void(kit::App&)> start_quick_call;
  std::function<void(kit::App&)> sign_in;
  std::function<void(kit::App&)> sign_out;
  std::function<void(kit::App&)> restore_hidden_rooms;
  std::function<void(kit::App&)> edit_name;
  std::function<void(kit::App&)> open_settings;
  // The room-access window: the new-room form without a room.
  std::function<void(kit::App&, std::optional<std::string>)> open_room_access;
  // The room-settings dialog over the page of a cached room (nothing for any other room), shown
  // with show_room_settings in `window`, the home window.
  std::function<void(Home&, std::string_view room_id, kit::Window& window, kit::Context<Home>&)>
      open_room_settings;
  // A call in a saved room (nothing for a room that is not saved).
  std::function<void(kit::App&, std::string room_id)> join_saved_room;
  // A past call's room again, under the name its page shows.
  std::function<void(kit::App&, std::string room_id, std::string name, bool one_time)> call_again;
  // "Keep as room": the quick call's link becomes a lasting room.
  std::function<void(kit::App&, std::string room_id, std::string name)> keep_as_room;
  // The call pill: the call window forward, or shown again.
  std::function<void(kit::App&, kit::Entity<call::Call>)> show_call_window;
  // Reloads the rooms' live state, and the whole list on every 15th tick.
  std::function<void(kit::App&, std::uint64_t tick)> reload_rooms;
};

// The program's own actions.
[[nodiscard]] HomeActions default_home_actions();

// Installs `actions` as the application's; set-up calls it once, tests with their own.
void install_home_actions(kit::App& app, HomeActions actions);

// The installed actions; the defaults when none were installed.
[[nodiscard]] HomeActions& home_actions(kit::App& app);

}  // namespace orvix_desktop::home
