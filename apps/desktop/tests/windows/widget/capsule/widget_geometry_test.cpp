/*
 * Checks the widget's size and position arithmetic against tables of worked results. The length
 * comes from the items shown; a length and an anchor are then fitted into a work area, or turned
 * into a tab on one of its edges. Here y grows upward and the anchor is the body's bottom right
 * corner, so a pill extends left and up from it.
 */
#include "apps/desktop/src/windows/widget/capsule/widget_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace orvix_desktop::widget {
namespace {

TEST(CallWidgetSizeTest, AddsFacesStackControlsAndGaps) {
  struct Case {
    const char* what;
    PillItems items;
    bool vertical;
    float length;
  };
  // Recording and captions add 38 + 6 = 44 each, so 287 grows to 375. A column of the same items
  // is shorter than the pill, 470 against 485.
  const std::vector<Case> cases = {
      {"call of two", {.faces = 2}, false, 287},
      {"alone: seat and own face", {.faces = 1, .alone = true}, false, 287},
      {"three slots, two others", {.faces = 4, .others = 2}, false, 485},
      {"three slots, two others, column", {.faces = 4, .others = 2}, true, 470},
      // one in the stack: no count label, no pile step (9 + 42 = 51)
      {"one other", {.faces = 4, .others = 1}, false, 160 + 51 + 5 + 170 + 36 + 14 + 6},
      // the pile stops growing after three avatars
      {"many others", {.faces = 4, .others = 9}, false, 485 + 9},
      {"recording and captions",
       {.faces = 2, .recording = true, .transcript_on = true},
       false,
       287 + 2 * (38 + 6)},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(call_widget_size(c.items, c.vertical), c.length) << c.what;
  }
}

TEST(KeepPillInAreaTest, ClampsTheAnchorSoTheWholeBodyFits) {
  const Rect area{100, 50, 1000, 700};
  struct Case {
    const char* what;
    double x, y;
    bool vertical;
    std::pair<double, double> expected;
  };
  // The area spans x 100 to 1100 and y 50 to 750. A pill 287 long and 52 high may have its anchor
  // at x 387 to 1100 and y 50 to 698; a column swaps the two sizes, giving x 152 to 1100 and y 50
  // to 463.
  const std::vector<Case> cases = {
      {"inside stays", 800, 300, false, {800, 300}},
      {"pill grows left past the area", 200, 300, false, {100 + 287, 300}},
      {"past the right and top", 2000, 900, false, {1100, 750 - 52}},
      {"below the bottom", 800, 0, false, {800, 50}},
      {"column grows upward past the top", 600, 600, true, {600, 750 - 287}},
      {"column's width at the left", 120, 300, true, {152, 300}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keep_pill_in_area(c.x, c.y, 287, c.vertical, area), c.expected) << c.what;
  }
  // A work area smaller than the body: the lower bound holds.
  EXPECT_EQ(keep_pill_in_area(10, 10, 287, false, Rect{0, 0, 100, 30}), std::make_pair(287.0, 0.0));
  // No work area known: the anchor is left alone.
  EXPECT_EQ(keep_pill_in_area(-5, 9000, 287, false, std::nullopt), std::make_pair(-5.0, 9000.0));
}

TEST(ClampWidgetPositionTest, TabLiesOnTheEdgeCentredOnThePillAndInsideTheArea) {
  // The area's top is 40 + 1000 = 1040, so a tab 18 thick lies at y 1022 there. Along the bottom,
  // x 100 gives 100 - 143.5 - 29.5 = -73, which is clamped to 0.
  const Rect area{0, 40, 1920, 1000};
  struct Case {
    const char* what;
    shell::Edge edge;
    double x, y, length;
    Rect tab;
  };
  // Three faces: the tab is 59 long.
  const std::vector<Case> cases = {
      {"left, centred", shell::Edge::Left, 60, 400, 300, {0, 400 + 150 - 29.5 + 0.0, 18, 59}},
      {"left, near the top", shell::Edge::Left, 60, 900, 300, {0, 1040 - 59, 18, 59}},
      {"right, near the bottom", shell::Edge::Right, 1912, 0, 100, {1902, 40, 18, 59}},
      {"top, centred", shell::Edge::Top, 1000, 900, 287, {1000 - 143.5 - 29.5, 1022, 59, 18}},
      {"bottom, past the left", shell::Edge::Bottom, 100, 52, 287, {0, 40, 59, 18}},
      {"bottom, past the right", shell::Edge::Bottom, 5000, 52, 287, {1920 - 59, 40, 59, 18}},
  };
  for (const Case& c : cases) {
    Rect expected = c.tab;
    // only the coordinate along the edge is rounded, halves away from zero
    if (c.edge == shell::Edge::Left || c.edge == shell::Edge::Right)
      expected.y = std::round(expected.y);
    else
      expected.x = std::round(expected.x);
    EXPECT_EQ(clamp_widget_position(c.edge, c.x, c.y, c.length, 3, area), expected) << c.what;
  }
  // A literal pins the direction of rounding, as rounding halves to even would give 520.
  EXPECT_EQ(clamp_widget_position(shell::Edge::Left, 60, 400, 300, 3, area).y,
            521);  // 520.5 rounds up
}

}  // namespace
}  // namespace orvix_desktop::widget
