/*
 * Checks the widget's press rules by calling them directly, without a window. A body press is
 * decided from the click count and one flag. A member tile's press carries a TilePress from the
 * press through its moves to the click, while the mic's click works on one bool that it resets.
 */
#include "apps/desktop/src/windows/widget/capsule/press_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvix_desktop::widget {
namespace {

using Kind = HoveredControl::Kind;

TEST(WidgetBodyPressTest, OnlyADoubleClickOnTheUntuckedWidgetAsksForTheCallWindow) {
  EXPECT_EQ(widget_body_press(1, false), BodyPress::StartDrag);
  EXPECT_EQ(widget_body_press(2, false), BodyPress::OpenCallWindow);
  EXPECT_EQ(widget_body_press(3, false), BodyPress::OpenCallWindow);
  EXPECT_EQ(widget_body_press(2, true), BodyPress::StartDrag);
}

TEST(MemberTilePressTest, APressIsADragAClickOrNothing) {
  struct Move {
    Point at;
    bool held;
  };
  struct Case {
    const char* what;
    std::vector<Move> moves;
    bool drag, toggles;
  };
  // Distance counts from the press at (10, 10), not along the path: 3 and then 4 away stays a
  // click, though the pointer travelled 8, while (13, 14) is 5 away and drags.
  const std::vector<Case> cases = {
      {"click without moving", {}, false, true},
      {"moved 4 with the button held", {{{13, 10}, true}, {{10, 14}, true}}, false, true},
      {"moved 5 with the button held", {{{13, 10}, true}, {{13, 14}, true}}, true, false},
      {"moved without the button: released elsewhere", {{{11, 10}, false}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TilePress press;
    press_member_tile(press, {10, 10});
    bool drag = false;
    // The call stands left of || so that later moves still reach the press once a drag is
    // reported.
    for (const Move& m : c.moves) drag = move_over_member_tile(press, m.at, m.held) || drag;
    EXPECT_EQ(drag, c.drag);
    EXPECT_EQ(click_member_tile(press), c.toggles);
    EXPECT_FALSE(click_member_tile(press));  // one click per press
  }
}

TEST(MicTilePressTest, TheClickEndingAHoldIsSwallowedOnce) {
  EXPECT_TRUE(mic_press_starts_hold(true, true));
  EXPECT_FALSE(mic_press_starts_hold(true, false));
  EXPECT_FALSE(mic_press_starts_hold(false, true));

  // Passed by reference: the swallowed click clears the flag, so the next click toggles.
  bool became_hold = true;
  EXPECT_FALSE(mic_click_toggles(became_hold));
  EXPECT_FALSE(became_hold);
  EXPECT_TRUE(mic_click_toggles(became_hold));
}

TEST(FaceHoverTest, AFaceWaitsForItsCardUnlessAFixedCardIsOpen) {
  EXPECT_TRUE(face_hover_waits(std::nullopt));
  EXPECT_TRUE(face_hover_waits(HoveredControl::member("ann")));
  EXPECT_FALSE(face_hover_waits(HoveredControl{Kind::People}));
}

}  // namespace
}  // namespace orvix_desktop::widget
