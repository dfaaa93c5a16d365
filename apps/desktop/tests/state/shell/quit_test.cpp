// Quitting: the pending save, and leaving every live call within 3 s. Also the delayed save
// it relies on.

#include "apps/desktop/src/state/shell/quit.h"
#include "apps/desktop/src/state/shell/delayed_save.h"
#include "apps/desktop/tests/state/shell/shell_fixture.h"
#include "apps/desktop/tests/support/written_store.h"
#include "core/store/store_file.h"

namespace orvix_desktop::testing {
namespace {

using namespace std::chrono_literals;

class Quit : public ShellFixture {
 protected:
  // The store as the file holds it now.
  orvix_core::store::Store saved() {
    return desktop_test::written_store(app, store_file).value_or(orvix_core::store::Store{});
  }
  void edit_summaries(const std::string& instructions) {
    app.update(shell::global_shell(app), [&](shell::Shell& s, kit::Context<shell::Shell>& cx) {
      s.store.summaries.instructions = instructions;
      shell::spawn_shell_task(s, cx);
    });
  }
  // Quits as the user does; gives how long the quit observer held the main thread.
  kit::Executor::Duration quit() {
    const auto before = executor.now();
    app.quit();
    settle();
    return executor.now() - before;
  }
  void put_calls(int held, int ending) {
    app.update(shell::global_shell(app), [&](shell::Shell& s, kit::Context<shell::Shell>&) {
      if (held > 0) s.held_call = shell::CallSlot{fake_call(), {}};
      for (int i = 0; i < ending; ++i) s.ending_calls.push_back(shell::CallSlot{fake_call(), {}});
    });
  }
};

TEST_F(Quit, WithoutACallNothingIsWaitedFor) {
  set_up({.name = "ann", .token = "t"});
  EXPECT_EQ(quit(), kit::Executor::Duration::zero());
  EXPECT_TRUE(shell().quitting);
  EXPECT_EQ(windows.quits, 1);
  EXPECT_EQ(leaves_started, 0);
  EXPECT_EQ(log().find("before quitting"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(store_file));  // nothing was pending, nothing written
}

TEST_F(Quit, EveryLiveCallIsLeftTogether) {
  set_up({.name = "ann", .token = "t"});
  enter_call("r-1");
  put_calls(/*held=*/1, /*ending=*/2);
  leave_takes = 200ms;
  EXPECT_EQ(quit(), 200ms);  // four leaves of 200 ms each, side by side
  EXPECT_EQ(leaves_started, 4);
  EXPECT_EQ(leaves_done, 4);
  EXPECT_NE(log().find("info orvix_desktop: left the call before quitting"), std::string::npos);
  EXPECT_EQ(windows.quits, 1);
}

TEST_F(Quit, AHangingLeaveHoldsTheQuitThreeSecondsAtMost) {
  set_up({.name = "ann", .token = "t"});
  enter_call("r-1");
  leave_takes.reset();
  EXPECT_EQ(quit(), 3s);
  EXPECT_NE(log().find("warning orvix_desktop: leaving the call before quitting timed out"),
            std::string::npos);
  EXPECT_EQ(windows.quits, 1);
}

TEST_F(Quit, PendingDelayedSaveIsWrittenFirst) {
  set_up({.name = "ann", .token = "t"});
  enter_call("r-1");
  leave_takes.reset();  // even a leave that never ends cannot lose the edit
  edit_summaries("Keep it short.");
  executor.advance(100ms);
  EXPECT_FALSE(std::filesystem::exists(store_file));
  (void)quit();
  EXPECT_EQ(saved().summaries.instructions, "Keep it short.");
  EXPECT_FALSE(shell().pending_save);
}

TEST_F(Quit, DelayedSaveWritesOnceAfterTheLastOfABurst) {
  set_up({.name = "ann", .token = "t"});
  edit_summaries("one");
  executor.advance(100ms);
  edit_summaries("two");
  executor.advance(100ms);
  edit_summaries("three");
  executor.advance(599ms);
  EXPECT_FALSE(std::filesystem::exists(store_file));
  executor.advance(1ms);
  EXPECT_EQ(saved().summaries.instructions, "three");
  EXPECT_FALSE(shell().pending_save);
  EXPECT_EQ(executor.pending_timers(), 0u);
}

}  // namespace
}  // namespace orvix_desktop::testing
