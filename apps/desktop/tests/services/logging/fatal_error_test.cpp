/*
 * Checks that a fatal error is reported as text and ends the process with a fixed status, whether
 * it is raised directly or by an exception that escapes a thread. Those two cases run in child
 * processes because they end the process; the last one runs the hook by itself and looks at the
 * report passed on.
 */
#include "apps/desktop/src/services/logging/fatal_error.h"

#include "apps/desktop/src/services/logging/log_setup.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace orvix_desktop::logging {
namespace {

TEST(FatalErrorDeathTest, ReportIsLoggedThenChainedAndEndsWith101) {
  // This style starts the test binary afresh for the child instead of continuing from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Console logging (standard error of the child is not a terminal, so give the
        // inputs by hand) and the hook over the default report.
        (void)install_logging({.stderr_is_terminal = true});
        install_fatal_error_hook();
        fatal_error("failed to initialize X11 platform");
      },
      testing::ExitedWithCode(kFatalExitStatus),
      "fatal error at fatal_error_test.cpp:[0-9]+: failed to initialize X11 platform");
}

TEST(FatalErrorDeathTest, UncaughtExceptionOnAnyThreadIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        install_fatal_error_hook();
        std::thread([] { throw std::runtime_error("engine blew up"); }).join();
      },
      testing::ExitedWithCode(kFatalExitStatus), "uncaught exception: engine blew up");
}

TEST(FatalHook, LoggingHookCallsThePreviousOne) {
  std::vector<std::string> seen;
  const FatalHook original =
      set_fatal_hook([&](const FatalReport& r) { seen.push_back(r.text()); });
  // Installed after the recording hook, so that the recorder is the previous hook it has to call.
  install_fatal_error_hook();
  run_fatal_hook({"a.cpp:1", "boom"});
  EXPECT_EQ(seen, std::vector<std::string>{"fatal error at a.cpp:1: boom"});
  set_fatal_hook(original);
  std::set_terminate(nullptr);
}

}  // namespace
}  // namespace orvix_desktop::logging
