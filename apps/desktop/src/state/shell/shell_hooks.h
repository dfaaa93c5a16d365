// The windows and call steps the Shell starts but other rooms of the program build.
//
// The Shell declares what it needs here and never includes a window: start-up installs
// `default_shell_hooks()` (app/default_shell_hooks.h names the real builder of each window
// and the call engine's entry points, one line each) as the global `ShellHooks`; tests install
// their fakes instead. The Shell's steps call through `shell_hooks(app)`.
//
// A window builder opens its window and gives its handle, or the kit's error when it could not;
// the Shell does the bookkeeping around it (the main window's handle, the sign-in request, the
// quit check). Main thread only.
#pragma once

#include "platform/kit/app/entity.h"
#include "platform/kit/foundation/error.h"
#include "platform/kit/async/task.h"
#include "platform/kit/app/window_handle.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace kit {
class App;
template <class T>
class Context;
}  // namespace kit

namespace orvix_desktop::call {
struct Call;
}

namespace orvix_desktop::shell {

struct Shell;

using WindowBuilder = std::function<std::expected<kit::AnyWindowHandle, kit::Error>(kit::App&)>;

// A call to start: the room, the name to show for it, and whether that name is only a stand-in
// (the room is not among the saved rooms) that the join answer may replace.
struct CallRequest {
  std::string room_id;
  std::string room_name;
  bool name_is_stand_in = false;
};

// Settings window pages. The tab bar offers Transcription, Call and Summaries; Recordings is
// shown only to an opener that asks for it.
enum class SettingsTab : std::uint8_t {
  Transcription = 0,
  Recordings = 1,
  Call = 2,
  Summaries = 3
};

struct ShellHooks {
  // The home window (960 x 640, minimum 720 x 460).
  WindowBuilder open_home_window;
  WindowBuilder open_sign_in_window;
  WindowBuilder open_onboarding_window;
  // The display-name window after a sign-in whose account has no name yet: it replaces an open
  // name editor and saving finishes the sign-in.
  WindowBuilder open_name_prompt_after_sign_in;
  // The settings window at a tab, or at its default tab.
  std::function<void(kit::App&, std::optional<SettingsTab>)> open_settings_window;

  // Starts the account refresh (the account, then the rooms) for the session's token, or
  // forgets the account when there is none. Runs inside an update of the Shell.
  std::function<void(Shell&, kit::Context<Shell>&)> refresh_account;
  // The service refused a request with `status` that was sent with `token`: a refused token that
  // is still the session's expires the session and asks for a sign-in. True when it did.
  std::function<bool(Shell&, kit::Context<Shell>&, std::uint16_t status,
                     std::optional<std::string> token)>
      on_session_rejected;
  // Starts a call into the room and makes it the current call (or asks for a sign-in when the
  // session has no token). Runs inside an update of the Shell.
  std::function<void(Shell&, kit::Context<Shell>&, CallRequest)> start_call;
  // Accepts the invitation `token` to `room_id` with the session's token; accepted, the home
  // shows the room and its call starts (`join_room_from_link`); refused, the home window says
  // why and nothing starts. Runs inside an update of the Shell.
  std::function<void(Shell&, kit::Context<Shell>&, std::string room_id, std::string token)>
      accept_invitation;
  // A call on hold becomes the current call again: resumes it as the user's come-back does.
  std::function<void(kit::App&, kit::Entity<call::Call>)> resume_held_call;
  // Tells the current call that the call on hold has ended.
  std::function<void(kit::App&, kit::Entity<call::Call>)> held_call_gone;
  // Opens, updates or closes the call's windows to match the call.
  std::function<void(kit::App&, kit::Entity<call::Call>)> sync_call_windows;
  // Every home window shows the newest past call; with `activate`, and comes to the front.
  std::function<void(kit::App&, bool activate)> show_newest_call_in_home;
  // Every home window shows the room in its Rooms list and the room's page.
  std::function<void(kit::App&, const std::string& room_id)> select_room_in_home;
  // Every home window forgets the closed room.
  std::function<void(kit::App&, const std::string& room_id)> forget_room_in_homes;
  // Brings `window` to the front when it is a home window.
  std::function<void(kit::App&, kit::AnyWindowHandle window)> activate_home_window;
  // Every home window shows the kept room's page, with its settings dialog open.
  std::function<void(kit::App&, const std::string& room_id)> open_kept_room_in_home;
  // At quit: ends the call's leg without waiting and gives a task that completes when the
  // engine work that leaves the room has ended. Runs inside an update of the Shell, outside any
  // update of the call.
  std::function<kit::Task<void>(kit::App&, kit::Entity<call::Call>)> leave_call_at_quit;
};

// The hooks of this application; fatal when set-up has not installed them.
[[nodiscard]] ShellHooks& shell_hooks(kit::App& app);

}  // namespace orvix_desktop::shell
