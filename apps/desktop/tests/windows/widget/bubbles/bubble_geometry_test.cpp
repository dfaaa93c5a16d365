// Bubble shapes and their places around the widget: circles widening above 180, the own screen
// as wide as the pill, the row that stays inside the work area, the column's stack, and the
// bubbles of a tucked widget pulled inside their work area.
#include "apps/desktop/src/windows/widget/bubbles/bubble_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvix_desktop::widget {
namespace {

const BubbleKey kAnn = BubbleKey::member("ann:1");
const BubbleKey kScreen{BubbleKey::Kind::OwnScreen, {}};

TEST(BubbleShapeTest, CirclesWidenAbove180AndTheScreenFollowsItsAspect) {
  struct Row {
    BubbleKey key;
    float size;
    bool column;
    float aspect;
    BubbleShape shape;
  };
  const std::vector<Row> rows = {
      {kAnn, 112, false, 1.6f, {112, 112, 56}},
      {kAnn, 180, false, 1.6f, {180, 180, 90}},
      {kAnn,
       215,
       false,
       1.6f,
       {std::round((1 + 0.5f / 3) * 215), 215, std::round(26 * 0.5f + 107.5f * 0.5f)}},
      {kAnn, 250, false, 1.6f, {333, 250, 26}},
      {kAnn, 340, false, 1.6f, {453, 340, 26}},
      {kAnn, 111.6f, false, 1.6f, {112, 112, 56}},
      // The pill: as wide as the body (287), height from the aspect.
      {kScreen, 124, false, 16.0f / 9, {287, std::round(287 / (16.0f / 9)), 14}},
      {kScreen, 124, false, 2.5f, {287, std::round(287 / 2.5f), 14}},
      // The column: its size is the height.
      {kScreen, 124, true, 16.0f / 9, {std::round(124 * 16.0f / 9), 124, 14}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(bubble_shape(row.key, row.size, row.column, 287, row.aspect), row.shape)
        << "size " << row.size << " column " << row.column;
  }
  EXPECT_EQ(initial_bubble_size(kAnn), 112);
  EXPECT_EQ(initial_bubble_size({BubbleKey::Kind::Followed, {}}), 112);
  EXPECT_EQ(initial_bubble_size({BubbleKey::Kind::OwnCamera, {}}), 84);
  EXPECT_EQ(initial_bubble_size(kScreen), 124);
}

BubbleToPlace circle(float s) { return {.shape = {s, s, s / 2}}; }

const Rect kWork{0, 40, 1920, 1040};

TEST(ArrangeBubblesTest, PillRowEndsAtTheAnchorAndStaysInside) {
  BubbleArrangement at{.anchor = {900, 300}, .work = kWork, .extras_above = true};
  auto spots = arrange_bubbles(at, {circle(112), circle(84)});
  ASSERT_EQ(spots.size(), 2u);
  // 112 + 6 + 84 = 202 wide, ending at x 900; 8 above the body.
  EXPECT_EQ(spots[0], (BubbleSpot{{698, 360, 112, 112}, 56, true}));
  EXPECT_EQ(spots[1], (BubbleSpot{{816, 360, 84, 84}, 42, true}));

  // Below the body, with a caption between: y = a.y - 8 - 38 - height.
  at.extras_above = false;
  at.caption = true;
  spots = arrange_bubbles(at, {circle(112)});
  EXPECT_EQ(spots[0].rect, (Rect{788, 300 - 8 - 38 - 112, 112, 112}));

  // An anchor 100 from the left edge with a row 300 wide starts 8 inside the work area.
  at.anchor = {100, 300};
  spots = arrange_bubbles(at, {circle(147), circle(147)});
  EXPECT_EQ(spots[0].rect.x, 8);
  EXPECT_EQ(spots[1].rect.x, 8 + 147 + 6);
  // Near the right edge the row is kept 8 inside too.
  at.anchor = {5000, 300};
  spots = arrange_bubbles(at, {circle(112)});
  EXPECT_EQ(spots[0].rect.x, 1920 - 8 - 112);
}

TEST(ArrangeBubblesTest, ColumnStackEndsWithTheLastAtTheBottom) {
  BubbleArrangement at{.anchor = {60, 400}, .work = kWork, .column = true, .side_right = true};
  auto spots = arrange_bubbles(at, {circle(112), circle(84)});
  ASSERT_EQ(spots.size(), 2u);
  EXPECT_EQ(spots[1].rect, (Rect{68, 400, 84, 84}));
  EXPECT_EQ(spots[0].rect, (Rect{68, 400 + 84 + 6, 112, 112}));
  // Opening to the left; a caption lifts the stack; the top of the work area holds it.
  at.side_right = false;
  at.anchor = {1912, 1000};
  at.caption = true;
  spots = arrange_bubbles(at, {circle(112), circle(84)});
  EXPECT_EQ(spots[1].rect, (Rect{1912 - 52 - 8 - 84, 1080 - 202, 84, 84}));
  EXPECT_EQ(spots[0].rect.x, 1912 - 52 - 8 - 112);
  at.anchor = {1912, 400};
  spots = arrange_bubbles(at, {circle(84)});
  EXPECT_EQ(spots[0].rect.y, 438);
}

TEST(ArrangeBubblesTest, TuckedBubblesStayAndArePulledInside) {
  BubbleArrangement at{.anchor = {18, 400}, .work = kWork, .tucked = true};
  BubbleToPlace inside = circle(112);
  inside.current = {300, 500, 112, 112};
  BubbleToPlace off = circle(112);
  off.current = {-60, 1000, 112, 112};
  // Resized about its centre: 96 high where it was 112.
  BubbleToPlace resized = {.shape = {96, 96, 48}, .current = {300, 300, 112, 112}};
  const auto spots = arrange_bubbles(at, {inside, off, resized});
  EXPECT_EQ(spots[0], (BubbleSpot{{300, 500, 112, 112}, 56, false}));
  EXPECT_EQ(spots[1].rect, (Rect{4, 1080 - 4 - 112, 112, 112}));
  EXPECT_FALSE(spots[1].riding);
  EXPECT_EQ(spots[2].rect, (Rect{308, 308, 96, 96}));
  // A bubble on another display uses that display's work area.
  BubbleToPlace elsewhere = circle(112);
  elsewhere.current = {2500, 2, 112, 112};
  elsewhere.own_work = Rect{1920, 0, 1280, 1024};
  EXPECT_EQ(arrange_bubbles(at, {elsewhere})[0].rect, (Rect{2500, 4, 112, 112}));
}

}  // namespace
}  // namespace orvix_desktop::widget
