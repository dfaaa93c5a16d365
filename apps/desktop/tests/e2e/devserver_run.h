// A test whose people use the real program against a development server of the test's own: the
// run's folder (the people's homes, the server's log and state), made anew for each test and
// removed after one that passed, and the server started there. The test skips where this session
// cannot run the program end to end.
//
//   class CameraPreviewOnX : public DevserverRun {
//    protected:
//     CameraPreviewOnX() : DevserverRun("orvix-camera-preview") {}
//   };
//   TEST_F(CameraPreviewOnX, …) { Person alice("alice", folder_); … *devserver_ … }
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/tests/e2e/person.h"
#include "apps/desktop/tests/support/devserver.h"

namespace desktop_test {

class DevserverRun : public ::testing::Test {
 protected:
  // `name`: the start of the run's folder's name in the temporary folder (the process id and a
  // number follow).
  explicit DevserverRun(const std::string& name);

  // A fixture's own SetUp calls this first and returns when the test was skipped or failed.
  void SetUp() override;
  // Ends alice and bob, then stops the server; a fixture's own TearDown ends its other people
  // first, then calls this.
  void TearDown() override;

  // What goes on the server's command line.
  [[nodiscard]] virtual std::vector<std::string> devserver_args() const { return {}; }

  // Alice and bob, each on a computer of their own below the run's folder, their programs not
  // started yet; a fatal failure when one could not be made. TearDown ends them.
  void make_alice_and_bob();

  const std::filesystem::path folder_;
  std::optional<Devserver> devserver_;
  std::optional<Person> alice_;
  std::optional<Person> bob_;
};

}  // namespace desktop_test
