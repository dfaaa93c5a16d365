/*
 * Builds the table of functions through which the Shell reaches windows, account steps and calls
 * without depending on their modules directly. Most entries point straight at the module's
 * function; three small adapters cover those whose signature does not fit the hook.
 */
#include "apps/desktop/src/app/default_shell_hooks.h"

#include "apps/desktop/src/state/call/start_call.h"
#include "apps/desktop/src/windows/window_manager/call_window_manager.h"
#include "apps/desktop/src/windows/home/home.h"
#include "apps/desktop/src/windows/home/home_windows.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/windows/settings/settings_view.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/state/account/account_upkeep.h"
#include "apps/desktop/src/state/account/invitation_links.h"
#include "apps/desktop/src/state/account/sign_in_requests.h"
#include "apps/desktop/src/windows/sign_in/onboarding_window.h"
#include "apps/desktop/src/windows/sign_in/sign_in_window.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::app {
namespace {

// Opens the same onboarding window as the adapter below, with after_sign_in false. The flag is
// fixed here because the hook passes only the App.
std::expected<kit::AnyWindowHandle, kit::Error> name_editor_window(kit::App& app) {
  return sign_in::build_onboarding_window(app, /*after_sign_in=*/false);
}

std::expected<kit::AnyWindowHandle, kit::Error> name_prompt_after_sign_in(kit::App& app) {
  return sign_in::build_onboarding_window(app, /*after_sign_in=*/true);
}

// Selects the overload that judges by HTTP status, and takes the token by value where that
// overload takes a reference.
bool session_rejected(shell::Shell& shell, kit::Context<shell::Shell>& cx, std::uint16_t status,
                      std::optional<std::string> token) {
  return account::on_session_rejected(shell, cx, status, token);
}

}  // namespace

// Returns a fresh table on each call, so a caller can replace entries in its own copy. Designated
// initializers must follow the declaration order of the fields in ShellHooks, so a new hook has to
// be inserted at its matching place.
shell::ShellHooks default_shell_hooks() {
  return shell::ShellHooks{
      .open_home_window = home::open_home_window,
      .open_sign_in_window = sign_in::build_sign_in_window,
      .open_onboarding_window = name_editor_window,
      .open_name_prompt_after_sign_in = name_prompt_after_sign_in,
      .open_settings_window = settings::build_settings_window,
      .refresh_account = account::refresh_account,
      .on_session_rejected = session_rejected,
      .start_call = call::start_call_for_request,
      .accept_invitation = account::accept_invitation,
      .resume_held_call = call::resume_held_call,
      .held_call_gone = call::held_call_gone,
      .sync_call_windows = window_manager::schedule_sync_call_windows,
      .show_newest_call_in_home = home::show_newest_call_in_home,
      .select_room_in_home = home::select_room_in_home,
      .forget_room_in_homes = home::forget_room_in_homes,
      .activate_home_window = home::activate_home_window,
      .open_kept_room_in_home = home::open_kept_room_in_home,
      .leave_call_at_quit = call::leave_call_at_quit,
  };
}

}  // namespace orvix_desktop::app
