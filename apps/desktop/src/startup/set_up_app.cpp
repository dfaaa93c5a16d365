#include "apps/desktop/src/startup/set_up_app.h"

#include "apps/desktop/src/services/key_bindings/key_bindings.h"
#include "apps/desktop/src/services/logging/log_setup.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/shell/deep_links.h"
#include "apps/desktop/src/shell/first_window.h"
#include "apps/desktop/src/shell/quit.h"
#include "apps/desktop/src/shell/quit_signals.h"
#include "apps/desktop/src/shell/shell.h"
#include "apps/desktop/src/shell/shell_windows.h"
#include "apps/desktop/src/shell/single_instance.h"
#include "apps/desktop/src/state/account/account_services.h"
#include "core/store/data_folder.h"
#include "core/store/store_file.h"
#include "core/store/store_lock.h"
#include "platform/kit/app.h"

#include <chrono>

namespace orvix_desktop::startup {
namespace {

// The store this program starts with, and whether it may save it.
struct OpenedStore {
  orvix_core::store::Store store;
  std::optional<std::filesystem::path> file;
  std::shared_ptr<orvix_core::store::StoreLock> lock;
  std::string notice;
};

// Locks the data folder, then loads the store. A missing file gives the defaults; one that is
// refused is moved aside (so that the next save does not destroy what may still be recovered)
// and gives the defaults. A file that cannot be read at all, a folder another program holds or
// one this program cannot write gives a store that is not saved, and a notice that says why.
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
  auto loaded = orvix_core::store::load_store_from(*file, std::chrono::system_clock::now());
  opened.store = std::move(loaded.store);
  if (!lock) {
    logging::logger("orvix_desktop::store")->error("{}", lock.error().message);
    opened.notice = lock.error().in_use
                        ? std::string(kStoreInUseText)
                        : cannot_write_folder_text(lock.error().folder, lock.error().reason);
    return opened;
  }
  if (loaded.unreadable) {
    opened.notice = kCouldNotReadStoreText + loaded.unreadable->message;
    return opened;
  }
  opened.file = file;
  opened.lock = std::make_shared<orvix_core::store::StoreLock>(std::move(*lock));
  return opened;
}

}  // namespace

void set_up_app(kit::App& app, Launch launch) {
  install_quit_on_signals(app);
  if (auto socket = instance_socket_path()) (void)listen_for_links(*socket, launch.urls);
  set_up_app(app, std::move(launch), SetUpDeps{.store_file = orvix_core::store::store_path()});
}

void set_up_app(kit::App& app, Launch launch, SetUpDeps deps) {
  if (!launch.urls) launch.urls = std::make_shared<UrlQueue>();
  for (auto& link : launch.links) (void)launch.urls->push(std::move(link));
  OpenedStore opened = open_store(deps.store_file);
  orvix_core::store::Store store = std::move(opened.store);

  Session session = launch.session;
  if (!session.name_from_command_line && store.name) session.name = *store.name;
  const bool sign_in_at_start = needs_sign_in_at_start(launch.session);

  app.set_global(std::move(deps.hooks));
  account::install_account_services(app, launch.credentials);
  Shell initial{
      .session = std::move(session),
      .store = std::move(store),
      .store_file = std::move(opened.file),
      .store_lock = std::move(opened.lock),
  };
  initial.store_notice = std::move(opened.notice);
  auto shell = app.insert(std::move(initial));
  app.set_global(GlobalShell{shell});

  app.update(shell, refresh_account_at_start);
  key_bindings::install(app);
  app.on_action<settings::OpenSettings>(
      [](const settings::OpenSettings&, kit::App& a) { on_open_settings(a); });
  app.update(shell, [sign_in_at_start](Shell& s, kit::Context<Shell>& cx) {
    open_first_window(s, cx, sign_in_at_start);
  });
  app.on_window_closed(on_window_closed).detach();
  app.on_quit(leave_call_on_quit).detach();
  start_deep_link_task(app, launch.urls);
  app.activate_application();
}

}  // namespace orvix_desktop::startup
