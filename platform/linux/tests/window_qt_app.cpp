/*
 * Builds the process's QApplication once, against a private Xvfb when DISPLAY is set and on the
 * offscreen platform otherwise; later calls find the instance and return at once.
 */
#include "platform/linux/tests/window_qt_app.h"

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "platform/linux/testing/x_server.h"

namespace orvix_linux::window::testing {

void ensure_qt_app() {
  if (QApplication::instance()) return;
  const char* display = std::getenv("DISPLAY");
  bool x11 = display != nullptr && *display != '\0';
  if (x11) {
    // A server of this process's own: parallel tests must not share the pointer.
    static auto server = std::make_unique<orvix_linux::testing::XServer>(
        std::vector<std::string>{"Xvfb", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
    // The xcb platform connects to DISPLAY while QApplication is constructed, so this comes first.
    // If Xvfb did not start, the inherited DISPLAY stays in force.
    if (!server->display().empty()) setenv("DISPLAY", server->display().c_str(), 1);
    std::atexit([] { server.reset(); });
  }
  setenv("QT_QPA_PLATFORM", x11 ? "xcb" : "offscreen", 1);
  // QApplication keeps references to argc and argv, so both must live as long as it does.
  static int argc = 1;
  static char name[] = "linux_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

bool on_x11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

}  // namespace orvix_linux::window::testing
