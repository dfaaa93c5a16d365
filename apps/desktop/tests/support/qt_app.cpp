#include "apps/desktop/tests/support/qt_app.h"

#include <QApplication>
#include <cstdlib>

#include "platform/kit/fonts.h"

namespace desktop_test {

void ensure_qt_app() {
  if (QApplication::instance()) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "desktop_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  (void)kit::load_ui_fonts();
}

}  // namespace desktop_test
