// A Shell set up on the kit's fake executor and window system, with recording hooks, a store
// file in a temporary folder and the log captured.
#pragma once

#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/state/shell/shell_hooks.h"
#include "apps/desktop/src/app/set_up_app.h"
#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_clipboard.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace orvix_desktop::testing {

class ShellFixture : public ::testing::Test {
 protected:
  ShellFixture();
  ~ShellFixture() override;

  // Runs set-up with `session` and lets the deferred first window open.
  void set_up(shell::Session session);
  // Hooks that record what the Shell asked for; windows are placeholders on the fake system.
  shell::ShellHooks recording_hooks();

  // A call handle for the Shell's slots: any entity stands in, the Shell only keeps it.
  kit::Entity<call::Call> fake_call();
  // Makes `room` the current call.
  void enter_call(const std::string& room);

  // Runs what is ready, and the effects it queued.
  void settle();
  // Asks the window system to close the window, as its close button does.
  void close_window(kit::WindowId id);
  [[nodiscard]] std::vector<std::string> window_titles() const;
  [[nodiscard]] const shell::Shell& shell() { return app.read(shell::global_shell(app)); }
  [[nodiscard]] std::string log() const { return log_.str(); }

  kit::testing::FakeExecutor executor;
  kit::testing::FakeWindowSystem windows;
  kit::testing::FakeClipboard clipboard;
  kit::App app{{.executor = executor, .window_system = &windows, .clipboard = &clipboard}};
  std::filesystem::path folder;
  std::filesystem::path store_file;
  std::shared_ptr<shell::UrlQueue> urls = std::make_shared<shell::UrlQueue>();

  std::vector<shell::CallRequest> started_calls;
  // (room, invitation token) of each invitation the Shell asked to accept.
  std::vector<std::pair<std::string, std::string>> accepted_invitations;
  int account_refreshes = 0;
  int settings_opened = 0;
  // How long each call's leave takes at quit; none: it never ends.
  std::optional<std::chrono::milliseconds> leave_takes = std::chrono::milliseconds(0);
  int leaves_started = 0;
  int leaves_done = 0;

 private:
  struct StandIn {};
  std::vector<kit::Entity<StandIn>> stand_ins_;
  std::ostringstream log_;
};

}  // namespace orvix_desktop::testing
