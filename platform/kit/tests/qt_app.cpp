/*
 * Hands the tests' application setup to the kit's shared offscreen helper.
 */
#include "platform/kit/tests/qt_app.h"

#include "platform/kit/testing/offscreen_app.h"

namespace kit_test {

void ensure_qt_app() { kit::testing::ensure_offscreen_app(); }

}  // namespace kit_test
