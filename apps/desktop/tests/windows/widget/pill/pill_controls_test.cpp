// The widget's behaviour on its view, a real Call of the fake engine and the fake window
// systems: the mic tile held to talk, a member tile's press that turns into a drag, the open
// card closed by the hover watch, and the observers' renders and untuck.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/windows/widget/call_watch.h"
#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "apps/desktop/src/windows/widget/capsule/widget_parts.h"
#include "apps/desktop/src/windows/widget/capsule_behaviour.h"
#include "apps/desktop/src/windows/widget/docking/outline_window.h"
#include "apps/desktop/src/windows/widget/pill/pill_controls.h"
#include "apps/desktop/src/windows/widget/pill/widget_handlers.h"
#include "apps/desktop/tests/windows/widget/capsule_fixture.h"

namespace orvix_desktop::widget {
namespace {

using testing::CapsuleFixture;
using namespace std::chrono_literals;
using Kind = HoveredControl::Kind;

// Drives the Capsule's free functions directly, without a window laying out tiles, so each test
// sets the fake clock, the fake mouse button and the engine log itself and decides in which order
// presses, moves and clicks arrive.
class CapsuleListenersTest : public CapsuleFixture {
 protected:
  // Renders asked of the widget, counted by an observer of the view.
  int renders(const kit::Entity<Capsule>& widget) {
    // The observer is attached on the first call and then stays on that widget, so renders asked
    // for before it are not counted. A test therefore calls this once and drops the result before
    // it starts measuring.
    if (!counting_) {
      counting_ = true;
      counting = app.observe(widget.id(), [this](kit::App&) { ++renders_; });
    }
    // Notifications still queued have to reach the observer before the count is taken. The
    // exchange then zeroes it, so a call reports only what happened since the previous one.
    executor.run_until_idle();
    return std::exchange(renders_, 0);
  }

  bool counting_ = false;
  kit::Subscription counting;
  int renders_ = 0;
};

TEST_F(CapsuleListenersTest, TheMicTileTalksWhileHeldAndItsClickIsSwallowedAfterAHold) {
  struct Case {
    const char* what;
    std::chrono::milliseconds held;
    bool setting_off_at_300 = false;
    bool click = true;
    std::vector<std::string> log;
  };
  // The log is what the engine must have been told by the end: after 120 ms the release has
  // changed nothing and the click does the toggle, while after 400 ms the hold has already sent on
  // and off and the click must add no third entry.
  const std::vector<Case> cases = {
      {"a click: the microphone toggles once", 120ms, false, true, {"set_mic on"}},
      {"held 400 ms: talks, mutes again, the click is swallowed",
       400ms,
       false,
       true,
       {"set_mic on", "set_mic off"}},
      {"the setting goes off during the hold", 1000ms, true, false, {"set_mic on", "set_mic off"}},
  };
  connect_alone();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host->call.hold_to_talk = true;
    const kit::Entity<Capsule> widget = make_widget();
    // Release is signalled only through this flag of the fake window system; the test calls no
    // release function. The flag has to be down before the press so that the hold is seen as going
    // on.
    native->button_down = true;
    change(widget, [](Capsule& w, kit::Context<Capsule>& cx) { press_mic_tile(w, cx); });
    if (c.setting_off_at_300) {
      executor.advance(300ms);
      host->call.hold_to_talk = false;
      executor.advance(80ms);
      // Checked with the button still down: switching the setting off must mute within 80 ms and
      // not wait for the release.
      EXPECT_EQ(engine->log, (std::vector<std::string>{"set_mic on", "set_mic off"}));
      // 300 + 80 ms of the hold are already spent, so the 1000 ms case waits another 620 ms before
      // letting go.
      executor.advance(c.held - 380ms);
    } else {
      executor.advance(c.held);
    }
    native->button_down = false;
    // Leaves time for the release to be noticed before the click arrives, the order in which the
    // swallowing is tested.
    executor.advance(40ms);
    if (c.click) {
      change(widget, [](Capsule& w, kit::Context<Capsule>& cx) { click_mic_tile(w, cx); });
    }
    // A timer left over from the hold would fire within this second and show up as an extra log
    // entry.
    executor.advance(1s);
    EXPECT_EQ(engine->log, c.log);
    EXPECT_FALSE(app.read(widget).hold_talking);
    // Back to muted for the next case.
    if (app.read(*call).mic_on) {
      app.update(*call,
                 [](call::Call& k, kit::Context<call::Call>& cx) { call::toggle_mute(k, cx); });
    }
    // Cleared after the toggle above, so that anything the toggle sent to the engine does not
    // count for the next case.
    engine->log.clear();
  }
}

TEST_F(CapsuleListenersTest, AMemberTilePressBecomesADragOnlyPast4Units) {
  int drags = 0;
  // Stands in for the real drag: it counts the start and finishes at once, so the test needs no
  // pointer loop.
  capsule_hooks(app).track_widget_drag = [&drags](kit::App&, kit::WeakEntity<Capsule>,
                                                  Point) -> kit::Task<void> {
    ++drags;
    co_return;
  };
  const kit::Entity<Capsule> widget = make_widget();
  // The move function takes a window by reference, and this Ghost window is there only to supply
  // one.
  auto opened =
      app.open_window<Ghost>({}, [](kit::Window&, kit::App& a) { return a.insert(Ghost{}); });
  ASSERT_TRUE(opened.has_value());
  kit::Window* window = app.window(opened->id());
  change(widget, [&](Capsule& w, kit::Context<Capsule>& cx) {
    // Distance counts from the press at (10, 10): the moves end 3 and exactly 4 away, neither past
    // the limit. The second is 5 from the first, so measuring from the previous move would wrongly
    // start a drag.
    press_member_tile(w, {10, 10});
    move_over_member_tile(w, {13, 10}, true, *window, cx);
    move_over_member_tile(w, {10, 14}, true, *window, cx);
  });
  executor.run_until_idle();
  EXPECT_EQ(drags, 0);
  EXPECT_TRUE(app.read(widget).tile_press.pressed);
  change(widget, [&](Capsule& w, kit::Context<Capsule>& cx) {
    move_over_member_tile(w, {15, 10}, true, *window, cx);
  });
  executor.run_until_idle();
  EXPECT_EQ(drags, 1);
  // Starting the drag uses up the press, at 5 units from where it began.
  EXPECT_FALSE(app.read(widget).tile_press.pressed);
}

TEST_F(CapsuleListenersTest, ObserversRenderOnWhatTheWidgetShowsAndANewPokeUntucks) {
  connect({});
  engine->send(orvix_core::call::event::MemberJoined{"ann:1", "Ann Lee"});
  executor.run_until_idle();
  const kit::Entity<Capsule> widget = make_widget();
  attach_capsule_behaviour(app, widget);
  change(widget, [](Capsule& w, kit::Context<Capsule>&) {
    w.tucked_edge = shell::Edge::Right;
    w.free_position = {900, 500};
  });
  ASSERT_EQ(app.read(widget).member_digests.size(), 2u);  // the user and Ann
  // Attaches the counter and discards whatever the setup caused, so the counts below start at
  // zero.
  renders(widget);

  const kit::Entity<call::Member> ann = app.read(*call).members.at(0);
  // A bare notify wakes the observer with an unchanged member; the stored digests let it tell this
  // from a real change such as speaking below.
  app.update(ann, [](call::Member&, kit::Context<call::Member>& cx) { cx.notify(); });
  EXPECT_EQ(renders(widget), 0);  // nothing the widget shows changed
  app.update(ann, [](call::Member& m, kit::Context<call::Member>& cx) {
    m.speaking = true;
    cx.notify();
  });
  EXPECT_EQ(renders(widget), 1);

  const call::PokeInvitation poke{.room = "r2", .room_name = "Design", .from = "Bob", .at = 7};
  app.update(*call, [&](call::Call& k, kit::Context<call::Call>& cx) {
    k.poke = poke;
    cx.notify();
  });
  executor.run_until_idle();
  EXPECT_EQ(app.read(widget).tucked_edge, std::nullopt);
  // Untucking asks for a move back to the free position rather than only clearing the edge.
  EXPECT_EQ(app.read(widget).pending_move, (Point{900, 500}));

  // Tucked again; the same invitation seen again leaves it there.
  change(widget, [](Capsule& w, kit::Context<Capsule>&) {
    w.tucked_edge = shell::Edge::Right;
    w.pending_move.reset();
  });
  // The call still holds the poke, so the observer must compare it with the one already seen;
  // reacting to its mere presence would untuck the widget on any change of the call.
  app.update(*call, [](call::Call&, kit::Context<call::Call>& cx) { cx.notify(); });
  executor.run_until_idle();
  EXPECT_EQ(app.read(widget).tucked_edge, shell::Edge::Right);
}

TEST_F(CapsuleListenersTest, ThePillsHandlersOpenPanelsAsHoveredControlsAndEndWithTheView) {
  register_capsule_behaviour(app);
  // Held in an optional so that the test can drop its own strong handle later, while the handlers
  // get only a weak one.
  std::optional<kit::Entity<Capsule>> widget = make_widget();
  capsule_hooks(app).start_tasks(app, *widget);
  EXPECT_EQ(app.read(*widget).member_digests.size(), 1u);  // the user's own member is watched

  const widget::WidgetHandlers handlers = capsule_widget_handlers(widget->downgrade(), {});
  using Panel = widget::PanelMode::Kind;
  handlers.set_panel(app, widget::PanelMode{Panel::People, {}});
  EXPECT_EQ(app.read(*widget).hovered_control, HoveredControl{Kind::People});
  handlers.set_panel(app, widget::PanelMode{Panel::MemberCard, "ann:1"});
  EXPECT_EQ(app.read(*widget).hovered_control, HoveredControl::member("ann:1"));
  handlers.set_panel(app, widget::PanelMode{Panel::TranscribeChooser, {}});
  EXPECT_EQ(app.read(*widget).hovered_control, HoveredControl{Kind::TranscribeMenu});
  handlers.set_panel(app, std::nullopt);
  EXPECT_EQ(app.read(*widget).hovered_control, std::nullopt);
  // A poke panel has no hovered control to match it, so the mapping yields nothing.
  EXPECT_EQ(hovered_control_for(widget::PanelMode{Panel::Poke, {}}), std::nullopt);

  // Once the view is gone the handlers do nothing.
  widget.reset();
  executor.run_until_idle();
  handlers.press_mic(app);
  handlers.set_panel(app, widget::PanelMode{Panel::More, {}});
  handlers.hover_face(app, "ann:1", true);
  // There is nothing to compare here: the test passes if neither the calls nor a timer they might
  // have started touches the released view.
  executor.advance(1s);
}

}  // namespace
}  // namespace orvix_desktop::widget
