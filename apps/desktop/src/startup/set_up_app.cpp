#include "apps/desktop/src/startup/set_up_app.h"

#include "apps/desktop/src/account/account_services.h"
#include "apps/desktop/src/key_bindings/key_bindings.h"
#include "apps/desktop/src/shell/deep_links.h"
#include "apps/desktop/src/shell/first_window.h"
#include "apps/desktop/src/shell/quit.h"
#include "apps/desktop/src/shell/quit_signals.h"
#include "apps/desktop/src/shell/shell.h"
#include "apps/desktop/src/shell/shell_windows.h"
#include "apps/desktop/src/shell/single_instance.h"
#include "core/store/data_folder.h"
#include "core/store/store_file.h"
#include "platform/kit/app.h"

#include <chrono>

namespace orvix_desktop::startup {
namespace {

// A missing file gives the defaults; one that cannot be read as a store is moved aside (so
// that the next save does not destroy what may still be recovered) and gives the defaults.
orvix_core::store::Store load_store(const std::optional<std::filesystem::path>& file) {
  if (!file) return {};
  return orvix_core::store::load_store_from(*file, std::chrono::system_clock::now()).store;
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
  orvix_core::store::Store store = load_store(deps.store_file);

  Session session = launch.session;
  if (!session.name_from_command_line && store.name) session.name = *store.name;
  const bool sign_in_at_start = needs_sign_in_at_start(launch.session);

  app.set_global(std::move(deps.hooks));
  account::install_account_services(app, launch.credentials);
  auto shell = app.insert(Shell{
      .session = std::move(session),
      .store = std::move(store),
      .store_file = deps.store_file,
  });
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
