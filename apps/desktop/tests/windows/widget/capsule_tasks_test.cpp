// The widget's tasks and gestures on its view, a real Call of the fake engine and the fake
// window systems: the mic held to talk, the hover watch closing an open card, the native menu's
// task, and a bubble's size and dismissal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/windows/widget/bubbles/bubble_gestures_capsule.h"
#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "apps/desktop/src/windows/widget/capsule/widget_parts.h"
#include "apps/desktop/src/windows/widget/docking/outline_window.h"
#include "apps/desktop/src/windows/widget/menus/right_click_menu.h"
#include "apps/desktop/src/windows/widget/panel/card_hover.h"
#include "apps/desktop/src/windows/widget/pill/mic_tile_hold.h"
#include "apps/desktop/tests/windows/widget/capsule_fixture.h"

namespace orvix_desktop::widget {
namespace {

using testing::CapsuleFixture;
namespace win = orvix_linux::window;
using namespace std::chrono_literals;
using Kind = HoveredControl::Kind;

// The constructor connects the call before a test body runs, so a test can make its widget at
// once. Tests compare engine->log as a whole, which means connecting must leave no entries in it.
class CapsuleTasksTest : public CapsuleFixture {
 protected:
  CapsuleTasksTest() { connect_alone(); }
};

TEST_F(CapsuleTasksTest, AHeldMicTalksUntilReleaseUnlessTheTalkKeyAlreadyHolds) {
  struct Case {
    const char* what;
    std::chrono::milliseconds held;
    bool key_holds;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {"released at 120 ms: a click, left to the tile", 120ms, false, {}},
      {"held 400 ms", 400ms, false, {"set_mic on", "set_mic off"}},
      {"the talk key already holds", 600ms, true, {}},
  };
  // All cases share one call and one engine, so each pass sets the talk key state afresh, makes
  // its own widget and empties the log at the end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host->call.hold_to_talk = true;
    app.update(*call,
               [&](call::Call& k, kit::Context<call::Call>&) { k.talk_key_held = c.key_holds; });
    const kit::Entity<Capsule> widget = make_widget();
    // No release event is sent in this test: the hold has to notice the change by reading this
    // flag, so it must be down before the hold starts.
    native->button_down = true;
    change(widget, [](Capsule& w, kit::Context<Capsule>& cx) { start_mic_hold(w, cx); });
    executor.advance(c.held);
    // The hold turns into talking after 280 ms: 120 ms stays a click, 400 ms talks, and 600 ms
    // doesn't because the talk key already has the microphone.
    EXPECT_EQ(app.read(widget).hold_talking, c.held > 280ms && !c.key_holds);
    native->button_down = false;
    executor.advance(40ms);
    // The click that ends a hold is swallowed for 150 ms more.
    EXPECT_EQ(app.read(widget).press_became_hold, !c.log.empty());
    executor.advance(150ms);
    EXPECT_FALSE(app.read(widget).press_became_hold);
    EXPECT_FALSE(app.read(widget).hold_talking);
    // With the talk key held the log stays empty on release too: a "set_mic off" here would cut
    // off someone still talking with the key.
    EXPECT_EQ(engine->log, c.log);
    // Without this, the two entries of the 400 ms case would still be there when the next case
    // expects none.
    engine->log.clear();
  }
}

TEST_F(CapsuleTasksTest, TurningHoldToTalkOffEndsTheHoldWithin40ms) {
  host->call.hold_to_talk = true;
  const kit::Entity<Capsule> widget = make_widget();
  // The button stays down to the end of the test, so only the setting can end the hold.
  native->button_down = true;
  change(widget, [](Capsule& w, kit::Context<Capsule>& cx) { start_mic_hold(w, cx); });
  executor.advance(300ms);
  ASSERT_TRUE(app.read(widget).hold_talking);
  host->call.hold_to_talk = false;
  executor.advance(40ms);
  EXPECT_FALSE(app.read(widget).hold_talking);
  EXPECT_EQ(engine->log, (std::vector<std::string>{"set_mic on", "set_mic off"}));
}

TEST_F(CapsuleTasksTest, TheHoverWatchClosesAMembersCardOnceThePointerStaysAway) {
  capsule_hooks(app).watch_hover = &watch_capsule_hover;
  // The window spans x 100 to 340 and y 100 to 152, so the pointer at (150, 120) is inside it and
  // (900, 900) is outside.
  auto opened = app.open_window<Ghost>({.size = {240, 52}, .origin = kit::Point{100, 100}},
                                       [](kit::Window&, kit::App& a) { return a.insert(Ghost{}); });
  ASSERT_TRUE(opened.has_value());
  const kit::Entity<Capsule> widget = make_widget();
  change(widget, [&](Capsule& w, kit::Context<Capsule>& cx) {
    w.window_id = opened->id();
    // The last host is the window opened above; this holds only while nothing opens another window
    // in between.
    w.window = win::NativeId(system.hosts().back()->native);
    set_capsule_hover(w, HoveredControl::member("ann:1"), cx);
  });
  native->cursor = win::PixelPoint{150, 120};  // over the widget
  executor.advance(1s);
  EXPECT_EQ(app.read(widget).hovered_control, HoveredControl::member("ann:1"));
  native->cursor = win::PixelPoint{900, 900};
  // After 200 ms away the card is still open and after 300 ms it is gone, so a brief slip off the
  // widget doesn't close it.
  executor.advance(200ms);
  EXPECT_TRUE(app.read(widget).hovered_control);
  executor.advance(100ms);
  EXPECT_EQ(app.read(widget).hovered_control, std::nullopt);
  EXPECT_FALSE(app.read(widget).hover_hint_task.valid());

  // Any other card stays 5 s, or closes at a press away from the widget.
  change(widget, [&](Capsule& w, kit::Context<Capsule>& cx) {
    set_capsule_hover(w, HoveredControl{Kind::People}, cx);
  });
  executor.advance(4s);
  EXPECT_TRUE(app.read(widget).hovered_control);
  // The pointer is still at (900, 900), so this counts as a press away from the widget. The card
  // closes at about 4.06 s, before the 5 s limit could have closed it.
  native->other_button_down = true;
  executor.advance(60ms);
  EXPECT_EQ(app.read(widget).hovered_control, std::nullopt);
}

TEST_F(CapsuleTasksTest, TheMenuRunsItsPickAndASecondRightClickReplacesTheFirst) {
  auto opened =
      app.open_window<Ghost>({}, [](kit::Window&, kit::App& a) { return a.insert(Ghost{}); });
  ASSERT_TRUE(opened.has_value());
  kit::Window* window = app.window(opened->id());
  const kit::Entity<Capsule> widget = make_widget();
  // Set before the menus open, because the fake answers with this choice when its timers run.
  native->menu_choice = 1;  // the first entry: unmute
  change(widget, [&](Capsule& w, kit::Context<Capsule>& cx) {
    open_capsule_menu(w, *window, cx);
    // Both requests are made before any timer runs. If the first survived, its pick would run as
    // well and the log would hold more than one entry.
    open_capsule_menu(w, *window, cx);
  });
  native->run_timers();
  executor.run_until_idle();
  EXPECT_EQ(engine->log, (std::vector<std::string>{"set_mic on"}));
}

TEST_F(CapsuleTasksTest, BubbleSizesToggleAndStayInRangeAndADismissedSpeakerStaysHidden) {
  const kit::Entity<Capsule> widget = make_widget();
  const BubbleKey ann = BubbleKey::member("ann:1");
  change(widget, [&](Capsule& w, kit::Context<Capsule>& cx) {
    w.bubble_sizes[ann] = {112, true};
    // 112 is neither of the two toggle sizes: the first toggle goes to 230, the next to 96.
    toggle_bubble_size(w, ann, cx);
    EXPECT_EQ(w.bubble_sizes[ann].size, 230);
    toggle_bubble_size(w, ann, cx);
    EXPECT_EQ(w.bubble_sizes[ann].size, 96);
    resize_bubble(w, ann, 10, cx);
    // 340 is the upper end of the range, where a large enlargement stops.
    EXPECT_EQ(w.bubble_sizes[ann].size, 340);
    resize_bubble(w, BubbleKey::member("bob:1"), 2, cx);  // no size yet: nothing
    // Checked with contains, since indexing the map would itself add the entry.
    EXPECT_FALSE(w.bubble_sizes.contains(BubbleKey::member("bob:1")));

    // A Followed key carries no member id, so the dismissal finds whom to hide from this field,
    // which must be set first.
    w.members.followed = "bob:1";
    dismiss_bubble(w, BubbleKey{BubbleKey::Kind::Followed}, cx);
    EXPECT_TRUE(w.members.hidden_bubbles.contains("bob:1"));
    EXPECT_NE(w.members.followed, "bob:1");
    dismiss_bubble(w, BubbleKey{BubbleKey::Kind::OwnCamera}, cx);
  });
  executor.run_until_idle();
  EXPECT_NE(app.read(*call).camera_state, call::CameraState::Off);  // was off: toggled on
}

}  // namespace
}  // namespace orvix_desktop::widget
