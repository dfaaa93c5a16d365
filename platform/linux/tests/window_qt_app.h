// One QApplication for the window tests of the test binary: on the X server of DISPLAY when
// there is one (the X11 tests need it), else offscreen.
#pragma once

namespace orvix_linux::window::testing {

void ensure_qt_app();
// True when the QApplication runs on an X server.
[[nodiscard]] bool on_x11();

}  // namespace orvix_linux::window::testing
