// The widget's timed tasks on a virtual clock: the mic held to talk, the hover watch that
// closes an open card, and the wait before a face's card opens.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/src/windows/widget/capsule/hover_timing.h"
#include "apps/desktop/src/windows/widget/pill/widget_hold_to_talk.h"
#include "platform/kit/testing/fake_executor.h"

namespace orvix_desktop::widget {
namespace {

using namespace std::chrono_literals;
using Kind = HoveredControl::Kind;

// A mic tile held down on a virtual clock: the button goes up at `release`, the setting goes
// off at `setting_off`; the steps are recorded with the time they ran at.
class MicHoldTest : public ::testing::Test {
 protected:
  // Both deadlines default to 10 s, later than the times the cases expect in the log but inside
  // the 12 s the tests advance, so a case names just the event it is about.
  struct Script {
    std::chrono::milliseconds release{10'000};
    std::chrono::milliseconds setting_off{10'000};
    bool key_already_talks = false;
  };

  // Spawns the hold with steps that read the virtual clock and append to `log_`. The caller must
  // keep the returned handle, since dropping it ends the task.
  kit::TaskHandle<void> start(Script script) {
    start_ = executor_.now();
    // Time is counted from this start, not from the executor's origin, so cases run one after
    // another on the same clock all begin at 0.
    auto at = [this] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(executor_.now() - start_);
    };
    // The steps run after `start` has returned, so they hold `at` and `script` by value; a
    // reference to either would dangle.
    MicHoldSteps steps{
        .primary_down = [at, script] { return at() < script.release; },
        .begin_hold =
            [this, at, script] {
              // Refusing the hold ends the task with an empty log: neither `end_hold` nor `reset`
              // runs for a hold that never began.
              if (script.key_already_talks) return false;
              log_.push_back("talk@" + std::to_string(at().count()));
              return true;
            },
        .setting_on = [at, script]() -> std::optional<bool> { return at() < script.setting_off; },
        .end_hold = [this, at] { log_.push_back("mute@" + std::to_string(at().count())); },
        .reset = [this, at] { log_.push_back("reset@" + std::to_string(at().count())); },
    };
    return kit::spawn(executor_, hold_mic_to_talk(executor_, std::move(steps)));
  }

  kit::testing::FakeExecutor executor_;
  kit::Executor::TimePoint start_;
  std::vector<std::string> log_;
};

TEST_F(MicHoldTest, AHoldTalksUntilReleaseAndAShortPressIsLeftToTheClick) {
  struct Case {
    const char* what;
    Script script;
    std::vector<std::string> log;
  };
  // A hold begins at 280 ms, so a release at 279 ms is still a click. From there the checks fall
  // on 320, 360, 400 and so on: a release at 500 ms is noticed at 520, and `reset` follows at 670.
  // A setting that goes off at 400 ms is caught by the check at exactly 400, because the
  // comparison is strict.
  const std::vector<Case> cases = {
      {"released at 150 ms: a click, nothing talks", {.release = 150ms}, {}},
      {"released just before the hold begins", {.release = 279ms}, {}},
      // Holding is checked every 40 ms; the click that ends it is swallowed 150 ms longer.
      {"held 500 ms", {.release = 500ms}, {"talk@280", "mute@520", "reset@670"}},
      {"setting turned off while held",
       {.setting_off = 400ms},
       {"talk@280", "mute@400", "reset@550"}},
      {"the talk key already holds the microphone", {.key_already_talks = true}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.clear();
    kit::TaskHandle<void> task = start(c.script);
    // 12 s passes the default 10 s deadlines, so each case must have finished by now, whatever
    // ended it.
    executor_.advance(12s);
    EXPECT_TRUE(task.done());
    EXPECT_EQ(log_, c.log);
  }
}

TEST_F(MicHoldTest, DroppingTheTaskEndsItWithoutItsEndSteps) {
  kit::TaskHandle<void> task = start({});
  executor_.advance(400ms);
  ASSERT_EQ(log_, std::vector<std::string>{"talk@280"});
  // Replacing the handle destroys the running task. The next 12 s pass the default release at 10
  // s, so a surviving task would have logged its mute and reset.
  task = {};  // a new press on the mic tile replaces it
  executor_.advance(12s);
  EXPECT_EQ(log_, std::vector<std::string>{"talk@280"});
}

TEST(KeepHoverCardTest, AMemberCardClosesAfter250msAwayOthersAfter5sOrAPress) {
  struct Case {
    const char* what;
    std::optional<HoveredControl> hovered;
    std::chrono::milliseconds outside_before;
    bool inside, button;
    HoverCard step;
  };
  // One step adds 60 ms to the time already spent outside: 190 + 60 reaches the 250 ms limit of a
  // member card, while 4920 + 60 = 4980 stays under the 5 s of the others and 4940 + 60 meets it.
  const std::vector<Case> cases = {
      {"nothing open", std::nullopt, 0ms, false, true, HoverCard::Done},
      {"member, back inside", HoveredControl::member("ann"), 4980ms, true, false,
       HoverCard::KeepOpen},
      {"member, 180 ms away", HoveredControl::member("ann"), 120ms, false, false,
       HoverCard::KeepOpen},
      {"member, 250 ms away", HoveredControl::member("ann"), 190ms, false, false, HoverCard::Close},
      {"people, 4.98 s away", HoveredControl{Kind::People}, 4920ms, false, false,
       HoverCard::KeepOpen},
      {"people, 5 s away", HoveredControl{Kind::People}, 4940ms, false, false, HoverCard::Close},
      {"more, a press away", HoveredControl{Kind::More}, 0ms, false, true, HoverCard::Close},
      {"more, a press inside", HoveredControl{Kind::More}, 0ms, true, true, HoverCard::KeepOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The step takes the running total by reference and updates it. Coming back inside sets it to
    // zero, so separate short absences don't add up.
    std::chrono::nanoseconds outside = c.outside_before;
    EXPECT_EQ(keep_hover_card(c.hovered, c.inside, c.button, outside), c.step);
    if (c.inside) EXPECT_EQ(outside, 0ns);
  }
}

TEST(HoverTasksTest, TheWatchFreesItsSlotOnceWhenDoneOrGone) {
  kit::testing::FakeExecutor executor;
  for (const bool gone : {false, true}) {
    SCOPED_TRACE(gone ? "window gone" : "card closed");
    int looks = 0;
    int finished = 0;
    kit::TaskHandle<void> task =
        kit::spawn(executor, watch_hover(
                                 executor,
                                 [&](std::chrono::nanoseconds&) -> std::optional<bool> {
                                   // False keeps the watch going; true (the card closed) and an
                                   // empty value (the window is gone) both end it.
                                   if (++looks < 3) return false;
                                   return gone ? std::nullopt : std::optional<bool>(true);
                                 },
                                 [&] { ++finished; }));
    // Two looks by 179 ms fit a look every 60 ms, at 60 and 120; the third, due at 180, is the one
    // that ends the watch.
    executor.advance(179ms);
    EXPECT_EQ(looks, 2);
    EXPECT_EQ(finished, 0);
    executor.advance(1s);
    // The extra second leaves room for many more looks, so an unchanged count shows that the watch
    // really stopped.
    EXPECT_EQ(looks, 3);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(task.done());
  }
}

TEST(HoverTasksTest, AFaceOpensItsCardOnlyAfter250ms) {
  kit::testing::FakeExecutor executor;
  int opened = 0;
  kit::TaskHandle<void> left_early =
      kit::spawn(executor, delay_member_hover(executor, [&] { ++opened; }));
  executor.advance(249ms);
  // Dropping the handle one millisecond before the deadline cancels the wait; the callback must
  // not run later.
  left_early = {};  // the pointer left the face
  executor.advance(1s);
  EXPECT_EQ(opened, 0);

  // The second wait counts its own 250 ms from here, although the shared clock already stands at
  // 1249 ms.
  kit::TaskHandle<void> rested =
      kit::spawn(executor, delay_member_hover(executor, [&] { ++opened; }));
  executor.advance(250ms);
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(rested.done());
}

}  // namespace
}  // namespace orvix_desktop::widget
