#include "apps/desktop/src/app/application.h"

#include "apps/desktop/src/app/built_views.h"
#include "apps/desktop/src/app/open_urls.h"
#include "apps/desktop/src/app/program_call_hooks.h"
#include "apps/desktop/src/app/set_up_app.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/ui/embedded_assets.h"
#include "apps/desktop/src/windows/widget/capsule_view.h"
#include "core/call/detached_thread.h"
#include "platform/kit/app/application.h"
#include "platform/linux/window/window_layer.h"
#include "platform/linux/window/x11_native_windows.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>

namespace orvix_desktop::app {
namespace {

// The calls were left before the App ended; what remains of a teardown is stopping its threads.
constexpr std::chrono::milliseconds kTeardownLimit{5000};

// Qt ends the process when it cannot reach a display; ask first, so that a missing
// display is our fatal error with its status rather than an abort.
bool display_available() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

class DesktopApplication final : public Application {
 public:
  std::expected<void, std::string> run(Launch launch) override {
    if (!display_available()) return std::unexpected(std::string(kPlatformFailedMessage));
    // Windows are placed exactly only on X11 (XWayland on a Wayland desktop).
    orvix_linux::window::prefer_x11_platform();
    const std::shared_ptr<orvix_core::call::DetachedThreads> teardowns = launch.call_teardowns;
    // The command line is read already; Qt gets only the program's name.
    char name[] = "orvix-desktop";
    char* argv[] = {name, nullptr};
    int argc = 1;
    (void)kit::run_application(
        argc, argv, {.assets = ui::EmbeddedAssets{}.source()}, [&launch](kit::App& app) {
          install_open_url_callback(*QCoreApplication::instance(), launch.urls);
          orvix_linux::window::install_window_layer(
              app, std::make_shared<orvix_linux::window::X11NativeWindows>());
          const call_window::CallWindowHooks program = app::with_shell_hooks({});
          app::register_built_views(app, program);
          // A call shows in the floating widget; `--regular` asks for the call window instead.
          widget::register_capsule_view(app, program);
          // The keyring was read meanwhile; which window opens first depends on it.
          take_saved_sign_in(launch);
          set_up_app(app, std::move(launch));
        });
    // The App has dropped its calls' engines, which end on threads of their own: the process
    // must not end under them, as its static destructors would free what they still use.
    // Logged here, on the main thread, while the loggers still stand: the teardown threads may
    // outlive them in processes that do not wait for them.
    if (teardowns->wait(kTeardownLimit))
      logging::logger(logging::Target::Program)->info("call engines stopped");
    else
      logging::logger(logging::Target::Program)
          ->warn("a call was still being torn down when the program ended");
    return {};
  }
};

}  // namespace

std::unique_ptr<Application> make_desktop_application() {
  return std::make_unique<DesktopApplication>();
}

}  // namespace orvix_desktop::app
