// The call window's Shell-backed hooks: Home opens the main window, "Leave it" ends the call on
// hold and keeps it until its end is reported, Settings opens the settings window.

#include <gtest/gtest.h>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/testing/fake_call_engine.h"
#include "apps/desktop/src/state/call/testing/fake_call_host.h"
#include "apps/desktop/src/state/shell/shell_windows.h"
#include "apps/desktop/src/app/program_call_hooks.h"
#include "apps/desktop/tests/state/call/call_fixture.h"
#include "apps/desktop/tests/state/shell/shell_fixture.h"

namespace orvix_desktop::app {
namespace {

// Calls the hooks that with_shell_hooks supplies and checks what they do to a running Shell, with
// a fake engine and a fake host standing under the call. SetUp starts the program with a token,
// and real_call makes a Call that a test can place in the Shell by hand. Each test calls a hook,
// settles so that deferred work has run, and then reads the result from the Shell, the engine's
// log or the fixture's counters.
class CallWindowShellHooks : public orvix_desktop::testing::ShellFixture {
 protected:
  void SetUp() override {
    set_up({.server = "http://127.0.0.1:9",
            .web = "http://127.0.0.1:9",
            .name = "Me",
            .token = "token"});
  }
  // The engine moves into the call, so the caller gets only a raw pointer, taken before the move
  // and good for as long as the Call keeps its engine. The join answer is queued first, so that it
  // is there when the join asks for it.
  kit::Entity<call::Call> real_call(call::testing::FakeCallEngine*& engine) {
    host->join_answers.push_back(call::testing::join_answer("me:1"));
    auto owned = std::make_unique<call::testing::FakeCallEngine>();
    engine = owned.get();
    auto c = call::create_call(app, {.room = "held", .name = "Held"},
                               {.session = {.server = "http://127.0.0.1:9", .token = "token"},
                                .host = host,
                                .engine = std::move(owned)});
    settle();
    return c;
  }
  std::shared_ptr<call::testing::FakeCallHost> host =
      std::make_shared<call::testing::FakeCallHost>(executor);
  // Starts from an empty set of hooks, so the ones called below can only come from
  // with_shell_hooks.
  call_window::CallWindowHooks hooks = with_shell_hooks({});
};

TEST_F(CallWindowShellHooks, LeaveItEndsTheCallOnHoldAndKeepsItUntilItsEnd) {
  call::testing::FakeCallEngine* engine = nullptr;
  auto held = real_call(engine);
  // The call goes straight into the hold slot, so the test needs no second call to push it there.
  app.update(shell::global_shell(app), [&](shell::Shell& shell, kit::Context<shell::Shell>&) {
    shell.held_call = shell::CallSlot{held, {}};
  });
  hooks.leave_held_call(app);
  settle();
  EXPECT_FALSE(shell().held_call);
  // An assertion that stops the test, because the next line reads element 0.
  ASSERT_EQ(shell().ending_calls.size(), 1u);
  EXPECT_EQ(shell().ending_calls[0].call.id(), held.id());
  EXPECT_NE(std::find(engine->log.begin(), engine->log.end(), "leave_call"), engine->log.end());

  hooks.leave_held_call(app);  // nothing on hold any more: nothing happens
  settle();
  EXPECT_EQ(shell().ending_calls.size(), 1u);
}

TEST_F(CallWindowShellHooks, HomeAndSettingsOpenTheirWindows) {
  enter_call("room-1");  // a call keeps the program running with no window open
  ASSERT_TRUE(shell().main_window);
  close_window(shell().main_window->id());
  settle();
  ASSERT_FALSE(shell().main_window);
  hooks.show_home(app);
  settle();
  EXPECT_TRUE(shell().main_window) << "Home opens the main window again";
  // Compared with the count just before the call, so that an earlier opening cannot make the check
  // pass.
  const int before = settings_opened;
  hooks.open_settings(app);
  settle();
  EXPECT_EQ(settings_opened, before + 1);
}

}  // namespace
}  // namespace orvix_desktop::app
