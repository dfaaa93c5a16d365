#include "apps/desktop/tests/support/x_child_run.h"

#include <spawn.h>
#include <sys/wait.h>

#include <vector>

#include "apps/desktop/tests/account/private_x_server.h"

extern char** environ;

namespace desktop_test {

::testing::AssertionResult run_on_private_x_server(const std::string& filter) {
  PrivateXServer xserver;
  if (!xserver.running()) return ::testing::AssertionFailure() << "Xvfb did not start";
  std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=" + filter};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("QT_QPA_PLATFORM=") || entry.starts_with("DISPLAY=")) continue;
    env.push_back(entry);
  }
  env.emplace_back("QT_QPA_PLATFORM=xcb");
  env.push_back("DISPLAY=" + xserver.display());
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
    return ::testing::AssertionFailure() << "the child test run did not start";
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) {
    return ::testing::AssertionFailure() << "lost the child test run";
  }
  if (!WIFEXITED(status)) {
    return ::testing::AssertionFailure()
           << "the child test run was killed (status " << status << ")";
  }
  if (WEXITSTATUS(status) != 0) {
    return ::testing::AssertionFailure()
           << "the child test run of " << filter << " failed (exit " << WEXITSTATUS(status) << ")";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace desktop_test
