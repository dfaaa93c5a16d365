/*
 * Fills in the call window's hooks with calls into the call, the Shell, the rooms and the window
 * manager. The hooks look up the Shell when they run, not when they are installed, and those that
 * change it or open settings defer that work.
 */
#include "apps/desktop/src/app/program_call_hooks.h"

#include "apps/desktop/src/state/call/call_actions.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/call_room_link.h"
#include "apps/desktop/src/state/call/data_usage.h"
#include "apps/desktop/src/state/call/switching.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/state/shell/shell_hooks.h"
#include "apps/desktop/src/windows/call_window/people_rows.h"
#include "apps/desktop/src/windows/rooms/room_access.h"
#include "apps/desktop/src/windows/window_manager/focus_screen_window.h"

namespace orvix_desktop::app {

// Takes the hooks by value and returns them, so fields not assigned here keep what the caller set.
call_window::CallWindowHooks with_shell_hooks(call_window::CallWindowHooks hooks) {
  hooks.room_link = [](const call::Call& c) { return call::call_room_link(c); };
  hooks.copy_link = [](kit::App& app, const kit::Entity<call::Call>& c) {
    app.update(c,
               [](call::Call& cc, kit::Context<call::Call>& cx) { call::copy_call_link(cc, cx); });
  };
  hooks.data_usage_text = [](kit::App& app, const call::Call& c) {
    // The history is read from the Shell's store at each call, so the text follows later changes
    // to it.
    return call::data_usage_text(c, app.read(shell::global_shell(app)).store.history);
  };
  hooks.member_row = call_window::render_member_rows;
  // The same open-home step as the widget's native menu: the onboarding window while a name is
  // still needed, else the home window brought forward or opened.
  hooks.show_home = call::open_home_from_call;
  hooks.leave_held_call = [](kit::App& app) {
    // Deferred so that the Shell is not updated from inside the update that invoked the hook.
    app.defer([](kit::App& a) {
      a.update(shell::global_shell(a), [](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
        call::leave_held_call(shell, cx);
      });
    });
  };
  hooks.open_room_access = [](kit::App& app, std::string room) {
    rooms::open_room_access_window(app, std::move(room));
  };
  hooks.open_settings = [](kit::App& app) {
    app.defer([](kit::App& a) {
      // The settings hook is looked up inside the deferred step, and an empty one makes this do
      // nothing.
      if (auto& open = shell::shell_hooks(a).open_settings_window) open(a, std::nullopt);
    });
  };
  hooks.focus_screen_window = window_manager::focus_screen_window;
  return hooks;
}

}  // namespace orvix_desktop::app
