#include "apps/desktop/src/app/set_up_app.h"

#include "apps/desktop/src/app/program_home_actions.h"
#include "apps/desktop/src/services/key_bindings/key_bindings.h"
#include "apps/desktop/src/services/network/app_http.h"
#include "apps/desktop/src/services/logging/log_setup.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/state/call/shell_call_host.h"
#include "apps/desktop/src/state/call/start_call.h"
#include "apps/desktop/src/state/shell/deep_links.h"
#include "apps/desktop/src/state/shell/first_window.h"
#include "apps/desktop/src/state/shell/quit.h"
#include "apps/desktop/src/state/shell/quit_signals.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/state/shell/shell_windows.h"
#include "apps/desktop/src/state/shell/single_instance.h"
#include "apps/desktop/src/state/shell/store_loading.h"
#include "apps/desktop/src/state/shell/store_saves.h"
#include "apps/desktop/src/state/account/account_services.h"
#include "core/store/data_folder.h"
#include "core/store/store_lock.h"
#include "platform/kit/app/app.h"
#include "platform/linux/credentials/keyring_worker.h"

#include <memory>

namespace orvix_desktop::app {
namespace {

// Whether this program may save the store, and the notice that says why not.
struct OpenedStore {
  std::shared_ptr<orvix_core::store::StoreLock> lock;
  std::string notice;
};

// Locks the data folder; the store itself is read afterwards, off the main thread
// (store_loading.h). A folder another program holds or one this program cannot write gives no
// lock, so nothing is saved, and a notice that says why.
//
// The log files are touched only now: a run that holds the folder, or one that cannot hold it
// for a reason other than another Orvix, opens "orvix.log"; one that runs beside another
// Orvix leaves that program's log alone and logs to the console.
OpenedStore open_store(const std::optional<std::filesystem::path>& file) {
  OpenedStore opened;
  if (!file) {
    logging::start_log_file();
    return opened;
  }
  auto lock = orvix_core::store::StoreLock::acquire(*file);
  if (lock || !lock.error().in_use) {
    logging::start_log_file();
  } else {
    logging::keep_log_off_file();
  }
  if (!lock) {
    logging::logger(logging::Target::Store)->error("{}", lock.error().message);
    opened.notice = lock.error().in_use
                        ? std::string(shell::kStoreInUseText)
                        : shell::cannot_write_folder_text(lock.error().folder, lock.error().reason);
    return opened;
  }
  opened.lock = std::make_shared<orvix_core::store::StoreLock>(std::move(*lock));
  return opened;
}

}  // namespace

void set_up_app(kit::App& app, Launch launch) {
  shell::install_quit_on_signals(app);
  if (auto socket = shell::instance_socket_path())
    (void)shell::listen_for_links(*socket, launch.urls);
  set_up_app(app, std::move(launch), SetUpDeps{.store_file = orvix_core::store::store_path()});
}

void set_up_app(kit::App& app, Launch launch, SetUpDeps deps) {
  // The service client fails over between the session's two origins; without them the App's
  // client is made without failover when first used.
  if (launch.session.failover) network::install_app_http(app, {.origins = launch.session.failover});
  if (!launch.urls) launch.urls = std::make_shared<shell::UrlQueue>();
  for (auto& link : launch.links) (void)launch.urls->push(std::move(link));
  OpenedStore opened = open_store(deps.store_file);
  const bool sign_in_at_start = shell::needs_sign_in_at_start(launch.session);
  // A call asked for on the command line waits for the store: it joins under the saved name.
  const bool call_first = launch.session.room.has_value();

  app.set_global(std::move(deps.hooks));
  // Calls are made with the program's host, unless a test installed its own engine and host.
  if (!app.has_global<call::CallSeams>()) {
    app.set_global(call::CallSeams{.make_engine = {},
                                   .host = call::make_shell_call_host(),
                                   .teardowns = launch.call_teardowns});
  }
  home::install_home_actions(app, program_home_actions());
  // A keyring call that does not answer must not hold the exit: its wait ends first, before
  // the quit observers that wait for the sign-in's keyring step (observers run in order).
  if (auto waits = launch.keyring_waits) {
    app.on_quit([waits](kit::App&) { waits->stop(); }).detach();
  }
  account::install_account_services(app, launch.credentials);
  shell::Shell initial{
      .session = launch.session,
      .store_lock = std::move(opened.lock),
  };
  initial.store_notice = std::move(opened.notice);
  const bool may_save = initial.store_lock != nullptr;
  auto shell = app.insert(std::move(initial));
  app.set_global(shell::GlobalShell{shell});
  shell::install_store_saves(app, shell);

  key_bindings::install(app);
  app.on_action<key_bindings::settings::OpenSettings>(
      [](const key_bindings::settings::OpenSettings&, kit::App& a) { shell::on_open_settings(a); });
  if (!call_first) {
    app.update(shell, [sign_in_at_start](shell::Shell& s, kit::Context<shell::Shell>& cx) {
      shell::open_first_window(s, cx, sign_in_at_start);
    });
  }
  // What needs the saved name and rooms runs once the store has been read: the account, a
  // call asked for on the command line, and links (they join saved rooms under their names).
  // The account's request waits for the first window on the screen as well: curl's libraries
  // and the service's name lookup would otherwise load beside Qt's while the window starts.
  auto once_read = [call_first, sign_in_at_start, urls = launch.urls](
                       shell::Shell& s, kit::Context<shell::Shell>& cx) {
    cx.app().after_first_frame([shell = cx.weak_entity()](kit::App& app) {
      app.update_weak(shell, shell::refresh_account_at_start);
    });
    if (call_first) shell::open_first_window(s, cx, sign_in_at_start);
    shell::start_deep_link_task(cx.app(), urls);
  };
  if (deps.store_file) {
    shell::start_store_read(
        app, shell,
        shell::StoreRead{.file = *deps.store_file, .may_save = may_save, .then = once_read});
  } else {
    app.update(shell, once_read);
  }
  app.on_window_closed(shell::on_window_closed).detach();
  app.on_quit(shell::leave_call_on_quit).detach();
  app.on_display_lost(shell::leave_call_on_display_loss).detach();
  app.activate_application();
}

}  // namespace orvix_desktop::app
