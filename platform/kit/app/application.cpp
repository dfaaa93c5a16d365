#include "platform/kit/app/application.h"

#include <spdlog/spdlog.h>
#include <QApplication>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/kit/app/app.h"
#include "platform/kit/window_system/clipboard.h"
#include "platform/kit/window_system/display_loss.h"
#include "platform/kit/text/fonts.h"
#include "platform/kit/async/main_thread.h"
#include "platform/kit/async/qt_executor.h"
#include "platform/kit/window_system/qt_window_system.h"

namespace kit {
namespace {

void end_process_after_display_loss() {
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
  std::fflush(nullptr);
  std::_Exit(kDisplayLostExitStatus);
}

// While the display-lost observers run, another part of the program may meet the broken
// connection and call exit(): Xlib does, for a display of the program used on the main thread
// meanwhile (Qt's message handler is still busy with the first report, so the watch does not
// hear of it). Registered last, this runs before every other exit handler and static
// destructor: on the main thread it finishes the wait the observers are in, then it ends the
// process as the watch does.
std::function<void()> g_exit_while_lost;

void exit_while_lost() {
  if (g_exit_while_lost) g_exit_while_lost();
}

}  // namespace

int run_application(int& argc, char** argv, ApplicationOptions options,
                    const std::function<void(App&)>& set_up) {
  // Fontconfig reads its configuration while Qt starts; the fonts are loaded once it has.
  std::jthread font_configuration = read_font_configuration();
  QApplication qt(argc, argv);
  font_configuration.join();
  QApplication::setQuitOnLastWindowClosed(false);
  // Registered while the first window is set up and mapped; its first frame's text waits.
  start_loading_ui_fonts();
  // Qt's raster engine cuts every fill of more than about a hundred lines into pieces of 64
  // lines, hands them to the global thread pool and waits for them: a video tile painted 30
  // times a second then wakes a dozen pool threads per frame, and the wake-ups cost more than
  // the blending they share. With one pool thread the pieces run one after the other, for one
  // wake-up per fill. Nothing else of the program uses the global pool.
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  QtExecutor executor;
  QtWindowSystem window_system;
  QtClipboard clipboard;
  int status = 0;
  {
    App app({.executor = executor,
             .window_system = &window_system,
             .clipboard = &clipboard,
             .assets = std::move(options.assets)});
    // When the display goes away, Qt ends the process without returning from exec(): the App
    // finishes what it must first. Then the process ends here, with the status Qt gives, and
    // not through exit(): its static destructors would race the threads still running (a
    // call's media and network threads, which ended the process through std::terminate).
    DisplayLossWatch watch([&] {
      executor.lose_window_system();
      g_exit_while_lost = [&executor] {
        if (on_main_thread()) executor.finish_waiting();
        end_process_after_display_loss();
      };
      std::atexit(&exit_while_lost);
      app.display_lost();
      end_process_after_display_loss();
    });
    set_up(app);
    app.flush_effects();
    status = QApplication::exec();
  }
  wait_for_ui_fonts();  // before the QApplication goes
  return status;
}

}  // namespace kit
