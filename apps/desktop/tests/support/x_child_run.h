// Runs some of this binary's own tests in a child process on an X server of the test's own
// (Xvfb) and Qt's xcb platform, so that the windows they open are on no screen another test
// looks at, clicks or activates at the same time. The inner tests skip unless QT_QPA_PLATFORM
// is "xcb"; the outer test is one line:
//
//   TEST(FullscreenOnXServer, InnerTestsPass) {
//     EXPECT_TRUE(run_on_private_x_server("FullscreenUnderX.*"));
//   }
//
// Test thread only; waits for the child to end.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace desktop_test {

// Starts Xvfb, runs this binary with --gtest_filter=`filter` on it and reports whether the child
// exited with 0. Callers skip before it when the test session has no X server of its own.
[[nodiscard]] ::testing::AssertionResult run_on_private_x_server(const std::string& filter);

}  // namespace desktop_test
