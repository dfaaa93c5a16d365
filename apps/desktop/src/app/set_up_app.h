// Application set-up: runs once on the main thread when the UI application has started,
// before its event loop handles the first event. It loads the store, creates the Shell
// with the launch session, binds the keys, lets the first window open and starts the
// deep-link task reading `launch.urls`. It opens no window itself and writes no file.
#pragma once

#include "apps/desktop/src/app/launch.h"
#include "apps/desktop/src/app/default_shell_hooks.h"

#include <filesystem>
#include <optional>

namespace kit {
class App;
}

namespace orvix_desktop::app {

struct SetUpDeps {
  // The windows and call steps the Shell starts; tests give fakes.
  shell::ShellHooks hooks = default_shell_hooks();
  // "local.json"; none: no data folder, the default store and no saves.
  std::optional<std::filesystem::path> store_file;
};

// With the program's own hooks and the store at its usual place.
void set_up_app(kit::App& app, Launch launch);

void set_up_app(kit::App& app, Launch launch, SetUpDeps deps);

}  // namespace orvix_desktop::app
