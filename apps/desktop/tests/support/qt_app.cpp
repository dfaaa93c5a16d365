#include "apps/desktop/tests/support/qt_app.h"

#include "platform/kit/testing/offscreen_app.h"

namespace desktop_test {

// The desktop's tests need nothing beyond the kit's own application: its platform choice and
// UI fonts are theirs too.
void ensure_qt_app() { kit::testing::ensure_offscreen_app(); }

}  // namespace desktop_test
