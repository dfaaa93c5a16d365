// The stage's numbers as tables: modes, tile heights, quality levels, grid shapes, the strip's
// capacity and plan, and the featured member.

#include <gtest/gtest.h>

#include "apps/desktop/src/windows/call_window/stage_layout.h"

namespace orvix_desktop::call_window {
namespace {

// A shared screen, the user's own or another's, decides the mode before the number of others
// counts. Without one, nobody else gives Waiting, one to three others give Grid and four or more
// give Featured.
TEST(StageLayout, ModeFollowsSharesAndOthers) {
  struct Row {
    bool own_screen;
    std::size_t screens, others;
    StageMode mode;
  };
  for (const Row& row : {Row{false, 0, 0, StageMode::Waiting}, Row{false, 0, 1, StageMode::Grid},
                         Row{false, 0, 3, StageMode::Grid}, Row{false, 0, 4, StageMode::Featured},
                         Row{false, 0, 12, StageMode::Featured}, Row{true, 0, 0, StageMode::Screen},
                         Row{false, 1, 5, StageMode::Screen}, Row{true, 2, 1, StageMode::Screen}}) {
    EXPECT_EQ(stage_mode(row.own_screen, row.screens, row.others), row.mode)
        << row.own_screen << " " << row.screens << " " << row.others;
  }
}

TEST(StageLayout, TileHeightsAndQualityLevels) {
  // 720 high: 600 left for the stage.
  EXPECT_EQ(available_height(720), 600);
  EXPECT_EQ(available_height(100), 0) << "never negative";
  // Grid height is the available height divided by the rows: two tiles sit in one row of 600,
  // three need two rows of 300. The Screen height is 0.14 of the window, 720 * 0.14 = 100.8,
  // compared as a float because it has no exact binary form.
  EXPECT_EQ(tile_height(StageMode::Waiting, 1, 720), 132);
  EXPECT_EQ(tile_height(StageMode::Grid, 2, 720), 600);
  EXPECT_EQ(tile_height(StageMode::Grid, 3, 720), 300);
  EXPECT_EQ(tile_height(StageMode::Featured, 6, 720), 118);
  EXPECT_FLOAT_EQ(tile_height(StageMode::Screen, 2, 720), 100.8f);

  struct Row {
    float height;
    double scale;
    std::uint8_t level;
  };
  // The level follows height times scale, with steps at 270 and 540 that belong to the higher
  // level. So 135 at scale 2 is 270 and gives 1, while 269.9 at scale 1 gives 0.
  for (const Row& row : {Row{300, 2, 2}, Row{300, 1, 1}, Row{270, 1, 1}, Row{269.9f, 1, 0},
                         Row{540, 1, 2}, Row{135, 2, 1}, Row{118, 1, 0}, Row{0, 2, 0}}) {
    EXPECT_EQ(quality_level(row.height, row.scale), row.level)
        << row.height << " at scale " << row.scale;
  }
}

TEST(StageLayout, GridShape) {
  struct Row {
    std::size_t shown, columns, rows;
  };
  // Three tiles take the same two by two shape as four, with one cell left free.
  for (const Row& row : {Row{1, 1, 1}, Row{2, 2, 1}, Row{3, 2, 2}, Row{4, 2, 2}}) {
    const GridShape shape = grid_shape(row.shown);
    EXPECT_EQ(shape.columns, row.columns) << row.shown;
    EXPECT_EQ(shape.rows, row.rows) << row.shown;
  }
}

TEST(StageLayout, StripCapacityAndPlan) {
  struct Row {
    float width;
    bool panel;
    std::size_t capacity;
  };
  // The panel takes width from the strip: 1040 holds five tiles without it and three with it.
  // Capacity stays at least one, even at width 0.
  for (const Row& row : {Row{1040, true, 3}, Row{1040, false, 5}, Row{230, false, 1},
                         Row{100, true, 1}, Row{0, true, 1}}) {
    EXPECT_EQ(strip_capacity(row.width, row.panel), row.capacity)
        << row.width << (row.panel ? " with" : " without") << " the panel";
  }
  struct Plan {
    std::size_t others, capacity, shown, more;
  };
  // When the others do not fit, one place goes to the "more" tile: four in three places show two
  // and count two. Shown plus more equals others, and a capacity of 0 must not wrap the unsigned
  // subtraction.
  for (const Plan& p :
       {Plan{4, 3, 2, 2}, Plan{3, 3, 3, 0}, Plan{2, 5, 2, 0}, Plan{6, 1, 0, 6}, Plan{6, 0, 0, 6}}) {
    const StripPlan plan = strip_plan(p.others, p.capacity);
    EXPECT_EQ(plan.shown, p.shown) << p.others << " in " << p.capacity;
    EXPECT_EQ(plan.more, p.more) << p.others << " in " << p.capacity;
  }
}

// No members gives no index, nobody speaking gives 0, and of two speakers the lower index wins.
TEST(StageLayout, FeaturedIsTheFirstSpeakerElseTheFirst) {
  EXPECT_EQ(featured_index({}), std::nullopt);
  EXPECT_EQ(featured_index({false, false, false, false}), 0u);
  EXPECT_EQ(featured_index({false, false, true, true}), 2u);
}

}  // namespace
}  // namespace orvix_desktop::call_window
