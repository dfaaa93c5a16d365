// Runs some of this binary's own tests in a child process on Qt's xcb platform: on an X server of
// the test's own (Xvfb), so that the windows they open are on no screen another test looks at,
// clicks or activates meanwhile, or on the test session's X server. The inner tests skip unless
// QT_QPA_PLATFORM is "xcb"; the outer test skips when the session has no X server:
//
//   TEST(FullscreenOnXServer, InnerTestsPassUnderXvfb) {
//     if (!desktop_test::session_has_x_server()) GTEST_SKIP() << "no X server in this session";
//     EXPECT_TRUE(desktop_test::run_on_private_x_server("FullscreenUnderX.*"));
//   }
//
// Test thread only; each run waits for its child to end.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace desktop_test {

// DISPLAY is set for this test process.
[[nodiscard]] bool session_has_x_server();
// This process is a child the runs below started: Qt's xcb platform, on an X server.
[[nodiscard]] bool in_x_child();
// Runs this binary with --gtest_filter=`filter` on `display` (":N"; empty: the session's own
// DISPLAY) and reports whether the child exited with 0.
[[nodiscard]] ::testing::AssertionResult run_on_x_server(const std::string& filter,
                                                         const std::string& display = {});
// Starts Xvfb for the run and stops it afterwards.
[[nodiscard]] ::testing::AssertionResult run_on_private_x_server(const std::string& filter);

}  // namespace desktop_test
