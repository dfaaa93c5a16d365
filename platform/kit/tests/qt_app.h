// One QApplication for the whole test binary, on the offscreen platform, with the UI font loaded.
#pragma once

namespace kit_test {

void ensure_qt_app();

}  // namespace kit_test
