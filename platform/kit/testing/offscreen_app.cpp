/*
 * Builds one never-deleted QApplication over static arguments, which Qt keeps referring to, and
 * leaves a platform already set in the environment in place.
 */
#include "platform/kit/testing/offscreen_app.h"

#include <QApplication>
#include <cstdlib>

#include "platform/kit/text/fonts.h"

namespace kit::testing {

void ensure_offscreen_app() {
  if (QApplication::instance()) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "orvix_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  (void)kit::load_ui_fonts();
}

}  // namespace kit::testing
