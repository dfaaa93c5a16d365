// One QApplication per test binary, on the offscreen platform, with the UI font loaded, for tests
// that lay out, shape text or paint.
#pragma once

namespace kit::testing {

// Creates the shared application on first use; later calls do nothing. Main (test) thread only.
void ensure_offscreen_app();

}  // namespace kit::testing
