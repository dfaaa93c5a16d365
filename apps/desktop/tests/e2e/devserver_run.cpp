#include "apps/desktop/tests/e2e/devserver_run.h"

#include <atomic>

#include <unistd.h>

#include "apps/desktop/tests/e2e/steps.h"

namespace desktop_test {

namespace {

// "<name>-<process id>-<number of the test in the process>": the folder a failed test leaves
// behind, with its logs, is no other test's. Kept short: the people's sockets live below it.
std::filesystem::path run_folder(const std::string& name) {
  static std::atomic<int> tests{0};
  return std::filesystem::temp_directory_path() /
         (name + "-" + std::to_string(getpid()) + "-" + std::to_string(++tests));
}

}  // namespace

DevserverRun::DevserverRun(const std::string& name) : folder_(run_folder(name)) {}

void DevserverRun::SetUp() {
  if (const std::string why = end_to_end_unavailable(); !why.empty()) GTEST_SKIP() << why;
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
  devserver_.emplace(folder_ / "devserver.log", devserver_args());
  ASSERT_TRUE(devserver_->running()) << "the development server did not start";
}

void DevserverRun::make_alice_and_bob() {
  alice_.emplace("alice", folder_);
  ASSERT_EQ(alice_->problem(), "");
  bob_.emplace("bob", folder_);
  ASSERT_EQ(bob_->problem(), "");
}

void DevserverRun::TearDown() {
  alice_.reset();
  bob_.reset();
  devserver_.reset();
  if (!HasFailure()) std::filesystem::remove_all(folder_);
}

}  // namespace desktop_test
