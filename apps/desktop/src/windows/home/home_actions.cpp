/*
 * Builds the table of functions behind the home window's buttons and keeps it as one application
 * global. Most entries end in an update of the global Shell, either through on_shell, which runs
 * an account step, or through start_call, which hands a request to the Shell's own hook. The table
 * is made on demand: home_actions installs the defaults at its first use unless another set is
 * already in place. Two of the defaults only write a warning to the log.
 */
#include "apps/desktop/src/windows/home/home_actions.h"

#include <algorithm>

#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/state/shell/shell_hooks.h"
#include "apps/desktop/src/state/account/account_upkeep.h"
#include "apps/desktop/src/state/account/room_requests.h"
#include "apps/desktop/src/state/account/session_state.h"
#include "core/store/room_cache.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::home {
namespace {

// The call pill: the call asks for its window (app/ first brings an open one forward).
void show_call_window(kit::App& app, kit::Entity<call::Call> call) {
  app.update(call, [](call::Call& c, kit::Context<call::Call>& cx) {
    call::set_call_option_and_notify(c, true, cx);
  });
}

// Both ways of starting a call from a known room, join_saved_room and call_again, meet here. The
// request is taken by value and moved on to the hook, so it must own its strings rather than point
// into the Shell being updated.
void start_call(kit::App& app, shell::CallRequest request) {
  app.update(shell::global_shell(app), [&](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
    shell::shell_hooks(app).start_call(shell, cx, std::move(request));
  });
}

// Runs an account step inside an update of the Shell.
template <class F>
void on_shell(kit::App& app, F&& step) {
  // The lambda captures step by reference, so step must run before update returns; nothing here
  // keeps it for later.
  app.update(shell::global_shell(app),
             [&](shell::Shell& shell, kit::Context<shell::Shell>& cx) { step(shell, cx); });
}

}  // namespace

HomeActions default_home_actions() {
  HomeActions actions;
  actions.start_quick_call = [](kit::App& app) { on_shell(app, account::start_quick_call); };
  actions.sign_in = [](kit::App& app) { on_shell(app, account::on_sign_in_click); };
  actions.sign_out = [](kit::App& app) { on_shell(app, account::sign_out); };
  actions.restore_hidden_rooms = [](kit::App& app) {
    // The order matters: the rooms come back in the store first, so that the save that follows
    // writes them out, and the notify comes last, after the store and the account refresh have
    // been dealt with.
    on_shell(app, [](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
      orvix_core::store::restore_hidden_rooms(shell.store);
      shell::save_store(shell);
      account::refresh_account(shell, cx);
      cx.notify();
    });
  };
  actions.edit_name = [](kit::App& app) {
    if (auto opened = shell::shell_hooks(app).open_onboarding_window(app); !opened) {
      logging::logger(logging::Target::SignIn)->warn("open onboarding: {}", opened.error().message);
      // This step changes nothing in the Shell. It only notifies, so that whatever observes the
      // Shell is told after the failed opening.
      on_shell(app, [](shell::Shell&, kit::Context<shell::Shell>& cx) { cx.notify(); });
    }
  };
  actions.open_settings = [](kit::App& app) {
    shell::shell_hooks(app).open_settings_window(app, std::nullopt);
  };
  // The room windows are not the home window's to open; start-up fills these in.
  actions.open_room_access = [](kit::App&, std::optional<std::string>) {
    logging::logger(logging::Target::Home)->warn("open room access: no room windows in this run");
  };
  actions.open_room_settings = [](Home&, std::string_view, kit::Window&, kit::Context<Home>&) {
    logging::logger(logging::Target::Home)->warn("open room settings: no room windows in this run");
  };
  actions.join_saved_room = [](kit::App& app, std::string room_id) {
    const shell::Shell& shell = app.read(shell::global_shell(app));
    const auto room =
        std::ranges::find(shell.store.rooms, room_id, &orvix_core::store::SavedRoom::id);
    if (room == shell.store.rooms.end()) return;
    // Id and name are copied into the request before start_call updates the Shell, so the request
    // does not depend on the iterator into store.rooms. The false fills the field that call_again
    // sets from one_time: a saved room is not a one-time one.
    start_call(app, shell::CallRequest{room->id, room->name, false});
  };
  actions.call_again = [](kit::App& app, std::string room_id, std::string name, bool one_time) {
    start_call(app, shell::CallRequest{std::move(room_id), std::move(name), one_time});
  };
  actions.keep_as_room = [](kit::App& app, std::string room_id, std::string name) {
    on_shell(app, [&](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
      account::save_room_from_history(shell, cx, room_id, name);
    });
  };
  actions.show_call_window = show_call_window;
  actions.reload_rooms = [](kit::App& app, std::uint64_t tick) {
    on_shell(app, [tick](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
      account::reload_rooms(shell, cx, tick);
    });
  };
  return actions;
}

void install_home_actions(kit::App& app, HomeActions actions) {
  app.set_global<HomeActions>(std::move(actions));
}

HomeActions& home_actions(kit::App& app) {
  // The check keeps a set that was installed earlier; without it each call would put the defaults
  // back over it.
  if (!app.has_global<HomeActions>()) install_home_actions(app, default_home_actions());
  return app.global<HomeActions>();
}

}  // namespace orvix_desktop::home
