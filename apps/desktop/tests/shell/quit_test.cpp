// Quitting: the pending save, leaving every live call within 3 s, and the ended calls'
// records in the file before the program ends. Also the delayed save it relies on.

#include "apps/desktop/src/shell/quit.h"
#include "apps/desktop/src/shell/call_finished.h"
#include "apps/desktop/src/shell/delayed_save.h"
#include "apps/desktop/tests/shell/shell_fixture.h"
#include "core/store/store_file.h"

namespace orvix_desktop::testing {
namespace {

using namespace std::chrono_literals;

class Quit : public ShellFixture {
 protected:
  // The store as the file holds it now.
  orvix_core::store::Store saved() {
    // Reads the file afresh, so a check through this sees what was written and not what the Shell
    // still holds in memory.
    return orvix_core::store::load_store_from(store_file, std::chrono::system_clock::now()).store;
  }
  void edit_summaries(const std::string& instructions) {
    // Changes the store in memory and leaves the writing to the delayed save. The file appears 600
    // ms after the last edit, or at the quit if that comes first.
    app.update(global_shell(app), [&](Shell& s, kit::Context<Shell>& cx) {
      s.store.summaries.instructions = instructions;
      spawn_shell_task(s, cx);
    });
  }
  // Quits as the user does; gives how long the quit observer held the main thread.
  kit::Executor::Duration quit() {
    // Measured on the test executor's virtual clock, so the tests can compare exact durations and
    // a 3 s limit costs no real waiting.
    const auto before = executor.now();
    app.quit();
    settle();
    return executor.now() - before;
  }
  void put_calls(int held, int ending) {
    app.update(global_shell(app), [&](Shell& s, kit::Context<Shell>&) {
      // There is one held slot, so a positive `held` gives a single held call whatever its size,
      // while `ending` adds that many entries.
      if (held > 0) s.held_call = CallSlot{fake_call(), {}};
      for (int i = 0; i < ending; ++i) s.ending_calls.push_back(CallSlot{fake_call(), {}});
    });
  }
};

TEST_F(Quit, WithoutACallNothingIsWaitedFor) {
  set_up({.name = "ann", .token = "t"});
  EXPECT_EQ(quit(), kit::Executor::Duration::zero());
  EXPECT_TRUE(shell().quitting);
  EXPECT_EQ(windows.quits, 1);
  EXPECT_EQ(leaves_started, 0);
  // These words occur both in the line for a finished leave and in the warning for a timed-out
  // one, so their absence rules out both.
  EXPECT_EQ(log().find("before quitting"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(store_file));  // nothing was pending, nothing written
}

TEST_F(Quit, EveryLiveCallIsLeftTogether) {
  set_up({.name = "ann", .token = "t"});
  // This call fills the current slot. With one held and two ending calls that makes the four
  // leaves expected below; left one after another they would take 800 ms instead of 200 ms.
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
  // Without a duration the leave never ends, so the time limit alone can let the quit go on.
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
  // Still inside the 600 ms delay, so the edit exists in memory alone when the quit begins. This
  // keeps the later check from passing on a save that the timer had already made.
  executor.advance(100ms);
  EXPECT_FALSE(std::filesystem::exists(store_file));
  (void)quit();
  EXPECT_EQ(saved().summaries.instructions, "Keep it short.");
  EXPECT_FALSE(shell().pending_save);
}

TEST_F(Quit, LastPastCallSurvivesTheQuit) {
  set_up({.name = "ann", .token = "t"});
  enter_call("r-1");
  // The call reports its end while it is being left, as a leave that settles does.
  ShellHooks& hooks = shell_hooks(app);
  // Replaces the fixture's leave. A coroutine lambda reads its captures from the closure object
  // and not from its own frame, so the closure must outlive the sleep.
  hooks.leave_call_at_quit = [this](kit::App& a, kit::Entity<call::Call> call) -> kit::Task<void> {
    co_await kit::sleep(executor, 150ms);
    // The id is copied into the inner lambda because the end of a call is reported by id, which
    // on_call_finished matches against the slots.
    a.update(global_shell(a), [id = call.id()](Shell& s, kit::Context<Shell>& cx) {
      on_call_finished(s, cx, id, {.room_id = "r-1", .room_name = "Standup", .started = 1700});
    });
  };
  // The past call's record comes into being 150 ms into the quit. Finding it in the file therefore
  // proves a write after the leaves, in addition to the pending save that is written before them.
  EXPECT_EQ(quit(), 150ms);
  const auto history = saved().history;
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].room_name, "Standup");
  EXPECT_EQ(history[0].started, 1700u);
  EXPECT_FALSE(shell().current_call);
  EXPECT_EQ(window_titles().size(), 1u) << "no main window opens while quitting";
}

TEST_F(Quit, DelayedSaveWritesOnceAfterTheLastOfABurst) {
  set_up({.name = "ann", .token = "t"});
  edit_summaries("one");
  executor.advance(100ms);
  edit_summaries("two");
  executor.advance(100ms);
  edit_summaries("three");
  // The edits fall at 0, 100 and 200 ms, so this reaches 799 ms: well past 600 ms after the first
  // edit, yet 1 ms short of 600 ms after the last. A delay that did not restart with each edit
  // would have written by now.
  executor.advance(599ms);
  EXPECT_FALSE(std::filesystem::exists(store_file));
  executor.advance(1ms);
  EXPECT_EQ(saved().summaries.instructions, "three");
  EXPECT_FALSE(shell().pending_save);
  // The timers of the two earlier edits must be gone as well, or they would write again later.
  EXPECT_EQ(executor.pending_timers(), 0u);
}

// The first three flags set the scene and the remaining fields are the outcome. An empty
// home_shows means that no request to show the newest call was made, which differs from one
// request with `activate` false.
struct FinishCase {
  std::string name;
  bool held;
  bool main_window_open;
  bool finished_is_held;
  // What follows.
  bool current_after;
  int resumes;
  int held_gone;
  std::vector<bool> home_shows;  // `activate` of each request to show the newest call
  std::size_t windows_after;
};

TEST_F(Quit, FinishedCallLeavesItsSlot) {
  // When the current call ends, a held one moves into its place and is resumed; without a held
  // one, home is asked to show the newest call, with `activate` true just when the main window was
  // open. The second row begins with that window closed and still ends with one open. A held call
  // that ends leaves the current one alone.
  const std::vector<FinishCase> cases = {
      {"current, none held, home open", false, true, false, false, 0, 0, {true}, 1},
      {"current, none held, home closed", false, false, false, false, 0, 0, {false}, 1},
      {"current with one held", true, true, false, true, 1, 0, {}, 1},
      {"held one ends", true, true, true, true, 0, 1, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own program instead of the fixture's `app`, so windows and slots start
    // fresh. The executor and window system are declared before the App that uses them and so are
    // destroyed after it.
    kit::testing::FakeExecutor exec;
    kit::testing::FakeWindowSystem system;
    kit::App a{{.executor = exec, .window_system = &system}};
    ShellHooks hooks = recording_hooks();
    int resumes = 0;
    int gone = 0;
    std::vector<bool> shows;
    hooks.resume_held_call = [&](kit::App&, kit::Entity<call::Call>) { ++resumes; };
    hooks.held_call_gone = [&](kit::App&, kit::Entity<call::Call>) { ++gone; };
    hooks.show_newest_call_in_home = [&](kit::App&, bool activate) { shows.push_back(activate); };
    // The rows share one file. A record left by the previous row would spoil the checks for
    // exactly one past call.
    std::filesystem::remove(store_file);
    startup::set_up_app(a, startup::Launch{.session = {.token = "t"}, .urls = urls},
                        startup::SetUpDeps{.hooks = hooks, .store_file = store_file});
    exec.run_until_idle();
    kit::Entity<call::Call> current = fake_call();
    kit::Entity<call::Call> held = fake_call();
    a.update(global_shell(a), [&](Shell& s, kit::Context<Shell>&) {
      s.current_call = CallSlot{current, {}};
      if (c.held) s.held_call = CallSlot{held, {}};
    });
    // Closed during the call: the program keeps running.
    if (!c.main_window_open) a.close_window(a.windows().front().id());
    exec.run_until_idle();
    // Taken before the update, since the slot that holds the finished call is emptied there.
    const kit::EntityId finished = c.finished_is_held ? held.id() : current.id();
    a.update(global_shell(a), [&](Shell& s, kit::Context<Shell>& cx) {
      on_call_finished(s, cx, finished, {.room_id = "r", .started = 5});
    });
    exec.run_until_idle();
    a.flush_effects();

    const Shell& s = a.read(global_shell(a));
    EXPECT_EQ(s.current_call.has_value(), c.current_after);
    EXPECT_FALSE(s.held_call);
    // The right call must have moved up, not just some call. The condition also keeps the slot
    // from being read in the rows that expect it empty.
    if (c.held && !c.finished_is_held) EXPECT_EQ(s.current_call->call, held);
    EXPECT_EQ(resumes, c.resumes);
    EXPECT_EQ(gone, c.held_gone);
    EXPECT_EQ(shows, c.home_shows);
    EXPECT_EQ(a.windows().size(), c.windows_after);
    EXPECT_EQ(system.quits, 0);
    EXPECT_EQ(s.store.history.size(), 1u);
    EXPECT_EQ(saved().history.size(), 1u);
  }
}

}  // namespace
}  // namespace orvix_desktop::testing
