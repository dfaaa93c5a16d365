/*
 * Starts this test binary again with a chosen filter and environment, waits for it and turns its
 * exit status into an assertion result. run_on_private_x_server() adds an X server around the same
 * run.
 */
#include "apps/desktop/tests/support/x_child_run.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <vector>

#include "apps/desktop/tests/support/private_x_server.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace desktop_test {

bool session_has_x_server() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

bool in_x_child() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  return platform && std::string(platform) == "xcb" && session_has_x_server();
}

::testing::AssertionResult run_on_x_server(const std::string& filter, const std::string& display) {
  // /proc/self/exe names the running binary whatever the working directory is.
  std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=" + filter};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // The old entry is dropped, because with two of the same name getenv would usually find the
    // first.
    if (entry.starts_with("QT_QPA_PLATFORM=")) continue;
    if (!display.empty() && entry.starts_with("DISPLAY=")) continue;
    env.push_back(entry);
  }
  env.emplace_back("QT_QPA_PLATFORM=xcb");
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  std::vector<char*> argv, envp;
  // The pointers refer to the strings in `args` and `env`, so neither vector may change from here
  // until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
    return ::testing::AssertionFailure() << "the child test run did not start";
  }
  int status = 0;
  // Blocks without a time limit until the child ends.
  if (waitpid(pid, &status, 0) != pid) {
    return ::testing::AssertionFailure() << "lost the child test run";
  }
  if (!WIFEXITED(status)) {
    return ::testing::AssertionFailure()
           << "the child test run of " << filter << " was killed (status " << status << ")";
  }
  // GoogleTest also exits with 0 when the chosen tests skip themselves.
  if (WEXITSTATUS(status) != 0) {
    return ::testing::AssertionFailure()
           << "the child test run of " << filter << " failed (exit " << WEXITSTATUS(status) << ")";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult run_on_private_x_server(const std::string& filter) {
  // Lives until the function returns, and the run waits for its child, so the server outlasts the
  // child.
  PrivateXServer xserver;
  if (!xserver.running()) return ::testing::AssertionFailure() << "Xvfb did not start";
  return run_on_x_server(filter, xserver.display());
}

}  // namespace desktop_test
