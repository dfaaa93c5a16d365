// One QApplication for the whole desktop test binary: the kit's, on the offscreen platform unless
// the test environment chose another, with the UI font loaded (text shaping and painting need
// both).
#pragma once

namespace desktop_test {

void ensure_qt_app();

}  // namespace desktop_test
