/*
 * Brings up Qt, the fonts and the platform services, then hands them to an App that lives for one
 * run of the event loop, and returns that loop's exit status.
 */
#include "platform/kit/application.h"

#include <spdlog/spdlog.h>
#include <QApplication>
#include <QTimer>

#include "platform/kit/app.h"
#include "platform/kit/clipboard.h"
#include "platform/kit/fonts.h"
#include "platform/kit/qt_executor.h"
#include "platform/kit/qt_window_system.h"

namespace kit {

int run_application(int& argc, char** argv, ApplicationOptions options,
                    const std::function<void(App&)>& set_up) {
  // Fontconfig reads its configuration while Qt starts; the fonts are loaded once it has.
  std::jthread font_configuration = read_font_configuration();
  QApplication qt(argc, argv);
  font_configuration.join();
  // Closing the last window leaves the loop running; it ends on an explicit quit.
  QApplication::setQuitOnLastWindowClosed(false);
  if (auto fonts = load_ui_fonts(); !fonts) {
    spdlog::warn("[kit] {}; text falls back to the system font", fonts.error().message);
  }
  // These outlive the App, whose block ends first, so tasks destroyed with it can still cancel
  // their timers.
  QtExecutor executor;
  QtWindowSystem window_system;
  QtClipboard clipboard;
  int status = 0;
  {
    App app({.executor = executor,
             .window_system = &window_system,
             .clipboard = &clipboard,
             .assets = std::move(options.assets)});
    set_up(app);
    app.flush_effects();
    status = QApplication::exec();
  }
  return status;
}

}  // namespace kit
