/*
 * Checks the arithmetic of resizing, snapping, dragging and dismissing bubbles on plain values,
 * with no window behind them. A drag is played as separate ticks: each gets the start of the drag,
 * whether the bubble was over the widget before, and one look at the present state. While the
 * button is down a tick reports hovering; a released button or a bubble without bounds ends the
 * drag. The test hands the over flag from one tick to the next itself, as the tick function takes
 * it as an argument.
 */
#include "apps/desktop/src/windows/widget/bubbles/bubble_gestures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace orvix_desktop::widget {
namespace {

using Kind = BubbleKind::Kind;

// A double click on a member compares the size with 150: 149.9 still grows to 230, while exactly
// 150 already shrinks to 96. The own screen has its own pair, 200 and 124.
TEST(BubbleSizeTest, DoubleClickTogglesAndWheelAndScaleStayInRange) {
  const BubbleKind member = BubbleKind::member("ann");
  const BubbleKind screen{Kind::OwnScreen};
  EXPECT_EQ(toggled_bubble_size(member, 112), 230);
  EXPECT_EQ(toggled_bubble_size(member, 230), 96);
  EXPECT_EQ(toggled_bubble_size(member, 149.9f), 230);
  EXPECT_EQ(toggled_bubble_size(member, 150), 96);
  EXPECT_EQ(toggled_bubble_size(screen, 112), 200);
  EXPECT_EQ(toggled_bubble_size(screen, 200), 124);

  struct Case {
    BubbleKind key;
    float size;
    double factor;
    float expected;
  };
  // The product of size and factor is held between 56 and 340 for camera bubbles and between 70
  // and 240 for the own screen: 100 x 0.1 = 10 becomes 56, and 300 x 2 = 600 becomes 340. A NaN
  // factor must leave the size as it was, since NaN would otherwise spread into the bubble's
  // rectangle.
  const std::vector<Case> cases = {
      {member, 100, 1.5, 150}, {member, 100, 0.1, 56},
      {member, 300, 2, 340},   {BubbleKind{Kind::Followed}, 60, 0.5, 56},
      {screen, 100, 0.5, 70},  {screen, 200, 2, 240},
      {screen, 100, 1.2, 120}, {member, 100, std::nan(""), 100},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(resized_bubble_size(c.key, c.size, c.factor), c.expected)
        << c.size << " x " << c.factor;
  }
}

TEST(BubbleSnapTest, ABubbleNearOrBeyondAnEdgeComesTenInside) {
  // y grows upwards, so this area runs from 40 at the bottom to 1080 at the top. Off the right
  // edge, x becomes 1920 - 10 - 112 = 1798. Each axis snaps by itself, which is why the corner
  // case moves in both, and no value means the bubble may stay where it is.
  const Rect work{0, 40, 1920, 1040};
  struct Case {
    const char* what;
    Rect bubble;
    std::optional<Point> to;
  };
  const std::vector<Case> cases = {
      {"20 inside the left edge", {20, 500, 112, 112}, Point{10, 500}},
      {"30 inside the left edge stays", {30, 500, 112, 112}, std::nullopt},
      {"partly off the right edge", {1870, 500, 112, 112}, Point{1798, 500}},
      {"off the bottom left corner", {-50, 0, 112, 112}, Point{10, 50}},
      {"near the top", {900, 1060 - 112, 112, 112}, Point{900, 1070 - 112}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(snap_bubble_into(c.bubble, work), c.to);
  }
}

// A pill whose body ends at (1100, 500), 287 long; bubbles 112 across dragged around it.
class FollowBubbleDragTest : public ::testing::Test {
 protected:
  // One look at the drag, with the widget and work area held fixed so that a test varies just the
  // bubble's place and the button.
  BubbleLook look(Rect at, bool down) {
    return {.bounds = at,
            .buttons_down = down,
            .widget_strip = widget_strip({1100, 500}, false, 287),
            .drop_distance = drop_onto_widget_distance(false),
            .work = Rect{0, 40, 1920, 1040}};
  }
  BubbleDrag drag_{BubbleKind::member("ann"), {900, 600, 112, 112}};
};

TEST_F(FollowBubbleDragTest, AClickWithoutMovingChangesNothing) {
  // A shift of 2 across and 3 down still counts as a click, so the release leaves both the docking
  // and the place unset.
  BubbleDragTick tick = follow_bubble_drag_tick(drag_, false, look({902, 597, 112, 112}, true));
  EXPECT_FALSE(tick.done);
  EXPECT_FALSE(tick.over);
  tick = follow_bubble_drag_tick(drag_, false, look({902, 597, 112, 112}, false));
  EXPECT_TRUE(tick.done);
  EXPECT_EQ(tick.docked, std::nullopt);
  EXPECT_EQ(tick.place, std::nullopt);
}

TEST_F(FollowBubbleDragTest, OverTheWidgetDocksAwayFromItStandsAlone) {
  // 20 above the body: over it, and the widget renders the drop target once.
  BubbleDragTick tick = follow_bubble_drag_tick(drag_, false, look({900, 572, 112, 112}, true));
  EXPECT_TRUE(tick.over);
  EXPECT_TRUE(tick.render);
  // The flag now says the bubble was already over the widget, so nothing changed and no render is
  // asked for. Without this a bubble held still over the widget would render it on each tick.
  tick = follow_bubble_drag_tick(drag_, true, look({900, 572, 112, 112}, true));
  EXPECT_TRUE(tick.over);
  EXPECT_FALSE(tick.render);
  // The drop docks the bubble and clears the hover in the same tick; a docked bubble gets no
  // place, as it no longer stands alone.
  tick = follow_bubble_drag_tick(drag_, true, look({900, 572, 112, 112}, false));
  EXPECT_TRUE(tick.done);
  EXPECT_EQ(tick.docked, true);
  EXPECT_FALSE(tick.over);
  EXPECT_EQ(tick.place, std::nullopt);

  // Dropped far away, near the left edge: detached, pulled 10 inside.
  BubbleDrag away{BubbleKind{Kind::OwnScreen}, {900, 600, 180, 112}};
  // The button is already up in the first look, so a drop is decided without an earlier hovering
  // tick. The size handed back is 112, the height of the 180 x 112 screen and not its width.
  tick = follow_bubble_drag_tick(away, false, look({15, 700, 180, 112}, false));
  EXPECT_EQ(tick.docked, false);
  EXPECT_EQ(tick.size_if_was_docked, 112.0f);
  EXPECT_EQ(tick.place, (Rect{10, 700, 180, 112}));
}

TEST_F(FollowBubbleDragTest, ATuckedWidgetOrAGoneBubbleTakesNoDrop) {
  BubbleLook tucked = look({900, 572, 112, 112}, false);
  // Without a strip there is no drop target: the place that docks in the test above now detaches
  // the bubble.
  tucked.widget_strip.reset();
  BubbleDragTick tick = follow_bubble_drag_tick(drag_, false, tucked);
  EXPECT_EQ(tick.docked, false);

  BubbleLook gone = look({900, 572, 112, 112}, true);
  // A bubble that vanished ends the drag even with the button down and clears the earlier hover.
  // Docking stays unset, so that neither outcome is applied to a bubble that is gone.
  gone.bounds.reset();
  tick = follow_bubble_drag_tick(drag_, true, gone);
  EXPECT_TRUE(tick.done);
  EXPECT_FALSE(tick.over);
  EXPECT_EQ(tick.docked, std::nullopt);
}

TEST(BubbleDropDistanceTest, ACaptionLineWidensTheDropTarget) {
  const Rect strip = widget_strip({1100, 500}, true, 287);
  EXPECT_EQ(strip, (Rect{1048, 500, 52, 287}));
  const Rect right_of{1150, 800, 100, 100};  // 50 right of the column, 13 above it
  // The gap is measured between the nearest corners, about 51.7 here, which lies between the two
  // drop distances. The same bubble therefore misses the widget without a caption and reaches it
  // with one.
  const double d = rect_distance(right_of, strip);
  EXPECT_DOUBLE_EQ(d, std::hypot(50.0, 13.0));
  EXPECT_FALSE(drop_onto_widget_distance(false) > d);
  EXPECT_TRUE(drop_onto_widget_distance(true) > d);
}

TEST(DismissBubbleTest, TheSpeakerStaysHiddenAsAMemberAndOwnBubblesTurnOff) {
  std::unordered_set<std::string> hidden;
  std::optional<std::string> speaker = "bob";
  // Dismissing the followed bubble hides the person behind it: the identity moves into the hidden
  // set and the speaker is cleared, so the same person stays hidden when bubbles are shown per
  // member.
  EXPECT_EQ(dismiss_bubble(BubbleKind{Kind::Followed}, hidden, speaker), BubbleDismiss::Hidden);
  EXPECT_EQ(speaker, std::nullopt);
  EXPECT_TRUE(hidden.contains("bob"));
  EXPECT_EQ(dismiss_bubble(BubbleKind::member("ann"), hidden, speaker), BubbleDismiss::Hidden);
  EXPECT_TRUE(hidden.contains("ann"));
  EXPECT_EQ(dismiss_bubble(BubbleKind{Kind::OwnCamera}, hidden, speaker), BubbleDismiss::CameraOff);
  EXPECT_EQ(dismiss_bubble(BubbleKind{Kind::OwnScreen}, hidden, speaker), BubbleDismiss::ScreenOff);
  // Still just bob and ann: the own camera and screen are reported to the caller as something to
  // turn off and are not entered as hidden.
  EXPECT_EQ(hidden.size(), 2u);
}

}  // namespace
}  // namespace orvix_desktop::widget
