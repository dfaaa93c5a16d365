// One person's program inside the test process, as the program is at start with a saved session:
// its App on the test's executor and a fake window system, set up by the program's own set-up with
// its own Shell hooks, call host and engines against `server` (the development server, say), and
// its store in `store_file`. Nobody holds a talk key here: the test display may be shared with
// other tests.
//
//   desktop_test::SignedInProgram alice(executor, {.server = devserver_->service(),
//                                                  .name = "Alice", .token = token,
//                                                  .store_file = folder_ / "alice.json"});
//   alice.join(room, "Standup");
//   executor.run_until([&] { return alice.in_call(room); }, 20s);
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_window_system.h"

namespace desktop_test {

struct SignedInProgramOptions {
  std::string server;  // the service origin, also its web origin
  std::string name;    // the session's name
  std::string token;
  std::filesystem::path store_file;
  // The program's real windows registered (home, the call window...); without them the Shell
  // opens none.
  bool views = false;
};

class SignedInProgram {
 public:
  SignedInProgram(kit::Executor& executor, const SignedInProgramOptions& options);
  SignedInProgram(const SignedInProgram&) = delete;

  [[nodiscard]] const orvix_desktop::shell::Shell& shell() {
    return app.read(orvix_desktop::shell::global_shell(app));
  }
  // Starts a call in `room` as the Shell's call step does.
  void join(const std::string& room, const std::string& name);
  // The current call, none outside one.
  [[nodiscard]] std::optional<kit::Entity<orvix_desktop::call::Call>> current();
  // The current call is in `room` and connected.
  [[nodiscard]] bool in_call(const std::string& room);

  kit::testing::FakeWindowSystem windows;
  kit::App app;
};

}  // namespace desktop_test
