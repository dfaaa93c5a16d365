/*
 * Checks where a dragged widget docks, how a drag is followed from tick to tick, and what docking
 * writes into the widget's state. Cursor points go through capsule_drag_tick, which widens a
 * DragTrack; drop_zone reads that track with the cursor, the anchor and the work area and gives a
 * Zone or nothing; dock_widget then applies a Zone. A track has to be started at the press point
 * before its first tick. Coordinates start at the bottom left with y pointing up, and a zone's
 * point is the bottom right corner of the pill or column.
 */
#include "apps/desktop/src/windows/widget/docking/drag_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace orvix_desktop::widget {
namespace {

// One 1920 × 1080 display; `panel` is the height of a panel along its bottom.
struct Desk {
  double panel = 0;
  bool display_to_the_right = false;

  // Replays `path` with the button held and leaves the result in the caller's `track`. The scene
  // keeps a pointer to that track, so the track must outlive it. An empty path leaves the cursor
  // at the press point.
  DragScene scene(Point origin, std::vector<Point> path, Point anchor, bool column,
                  DragTrack& track) const {
    track = DragTrack::starting_at(origin);
    for (Point p : path) capsule_drag_tick(track, p, true, [] { return std::optional<Zone>(); });
    DragScene s;
    s.cursor = path.empty() ? origin : path.back();
    s.track = &track;
    s.frame = {0, 0, 1920, 1080};
    // With a panel of 40 the work area runs from y 40 to 1080, so a gap of 12 puts a docked pill
    // at y 52.
    s.work = {0, panel, 1920, 1080 - panel};
    s.anchor = anchor;
    s.column = column;
    s.pill_length = 287;
    s.column_length = 287;
    s.faces = 3;
    const bool right = display_to_the_right;
    // `right` is copied into the lambda because the scene is used after this function has
    // returned.
    s.display_at = [right](Point p) {
      const bool main = p.x >= 0 && p.x <= 1920 && p.y >= 0 && p.y <= 1080;
      const bool other = right && p.x >= 1920 && p.x <= 3840 && p.y >= 0 && p.y <= 1080;
      return main || other;
    };
    return s;
  }
};

// Distances count from the work area. With a panel of 40, a release at y 80 is 40 away, under 5 %
// of 1080 (54), and tucks; y 100 is 60 away and docks untucked. At x 1800 the right edge is 120
// away: under a tenth of 1920 (192), over a twentieth (96), so a column docks without tucking.
TEST(DropZoneTest, DocksOnlyAtOpenEdgesTheGestureWentTo) {
  struct Case {
    const char* what;
    Desk desk;
    Point origin;
    std::vector<Point> path;
    Point anchor;
    bool column;
    std::optional<Zone> zone;
  };
  // Far from all four edges, so a press here is free of the stricter rules for a press close to an
  // edge.
  const Point middle{960, 540};
  const Point mid_pill{1100, 500};
  // Zone fields are edge, tucked, column, corner and outline rectangle. A pill keeps its x: corner
  // 1100 less length 287 gives 813. Its tab of 59 is centred at 813 + 143.5 - 29.5 = 927. A column
  // is centred on the cursor: 600 - 143.5 = 456.5, rounded to 457; with the cursor at y 30 that
  // would be below the display, so it is held at 8.
  const std::vector<Case> cases = {
      {"released in the middle stays", {}, middle, {{900, 500}}, mid_pill, false, std::nullopt},
      {"down to within 10 % of the bottom docks 12 above the work area",
       {.panel = 40},
       middle,
       {{960, 300}, {960, 100}},
       mid_pill,
       false,
       Zone{shell::Edge::Bottom, false, false, {1100, 52}, {813, 52, 287, 52}}},
      {"within 5 % of the bottom tucks, the tab centred on the pill",
       {.panel = 40},
       middle,
       {{960, 80}},
       mid_pill,
       false,
       Zone{shell::Edge::Bottom, true, false, {1100, 52}, {927, 40, 59, 18}}},
      {"just inside a tenth of the height from the bottom docks",
       {},
       middle,
       {{960, 107}},
       mid_pill,
       false,
       Zone{shell::Edge::Bottom, false, false, {1100, 12}, {813, 12, 287, 52}}},
      {"exactly a tenth of the height from the bottom is not near it",
       {},
       middle,
       {{960, 108}},
       mid_pill,
       false,
       std::nullopt},
      {"up to the top",
       {},
       middle,
       {{960, 1000}},
       mid_pill,
       false,
       Zone{shell::Edge::Top, false, false, {1100, 1024}, {813, 1024, 287, 52}}},
      {"to the far right: a column centred on the cursor",
       {.panel = 40},
       middle,
       {{1800, 600}},
       mid_pill,
       false,
       Zone{shell::Edge::Right, false, true, {1912, 457}, {1860, 457, 52, 287}}},
      {"to the left: a column 8 inside the work area",
       {},
       middle,
       {{150, 600}},
       mid_pill,
       false,
       Zone{shell::Edge::Left, false, true, {60, 457}, {8, 457, 52, 287}}},
      {"near an edge shared with another display: never",
       {.display_to_the_right = true},
       middle,
       {{1800, 600}},
       mid_pill,
       false,
       std::nullopt},
      {"pressed near an edge and moved along it: no move towards it",
       {},
       {1850, 540},
       {{1850, 600}},
       mid_pill,
       false,
       std::nullopt},
      {"a drop where the widget already is (within 4)",
       {},
       middle,
       {{1000, 80}},
       {1102, 15},
       false,
       std::nullopt},
      {"a drop 4 away moves it",
       {},
       middle,
       {{1000, 80}},
       {1104, 16},
       false,
       Zone{shell::Edge::Bottom, false, false, {1104, 12}, {817, 12, 287, 52}}},
      // Pressed on a widget docked at the bottom (within 10 % of it).
      {"from the bottom edge: going away from it and back short of 20 does not redock",
       {},
       {1000, 15},
       {{1000, 300}, {1000, 30}},
       {1100, 12},
       false,
       std::nullopt},
      {"from the bottom edge: 20 towards it redocks (tucked this close)",
       {},
       {1000, 60},
       {{1000, 40}},
       {1100, 12},
       false,
       Zone{shell::Edge::Bottom, true, false, {1100, 12}, {927, 0, 59, 18}}},
      {"from the bottom edge: pushed against the border, any move towards it counts",
       {},
       {1000, 15},
       {{1000, 2}},
       {1100, 12},
       false,
       Zone{shell::Edge::Bottom, true, false, {1100, 12}, {927, 0, 59, 18}}},
      {"from the bottom edge: 3 from the border is not against it",
       {},
       {1000, 15},
       {{1000, 3}},
       {1100, 12},
       false,
       std::nullopt},
      {"from the bottom edge: a body 25 over the right edge takes it",
       {},
       {1000, 30},
       {{1800, 30}},
       {1945, 10},
       false,
       Zone{shell::Edge::Right, false, true, {1912, 8}, {1860, 8, 52, 287}}},
      {"from the bottom edge: the same move with the body inside the area stays",
       {},
       {1000, 30},
       {{1800, 30}},
       {1900, 10},
       false,
       std::nullopt},
  };
  for (const Case& c : cases) {
    // Declared before the scene that points to it, and new for each case so that no extremes carry
    // over.
    DragTrack track;
    const DragScene s = c.desk.scene(c.origin, c.path, c.anchor, c.column, track);
    EXPECT_EQ(drop_zone(s), c.zone) << c.what;
  }
}

// A shift of 3 by 2 is still a click, so the zone callback must not run, neither while the button
// is held nor at the release.
TEST(CapsuleDragTickTest, AClickChangesNothingAndNeverAsksForAZone) {
  DragTrack track = DragTrack::starting_at({100, 100});
  bool asked = false;
  const auto zone = [&] {
    asked = true;
    return std::optional<Zone>();
  };
  EXPECT_FALSE(capsule_drag_tick(track, {103, 102}, true, zone).done);
  const DragTick tick = capsule_drag_tick(track, {103, 102}, false, zone);
  EXPECT_TRUE(tick.done);
  // set_outline with an empty outline is the order to hide it; set_outline false means leave it as
  // it is.
  EXPECT_TRUE(tick.set_outline);
  EXPECT_EQ(tick.outline, std::nullopt);
  EXPECT_EQ(tick.dropped, std::nullopt);
  EXPECT_FALSE(asked);
}

TEST(CapsuleDragTickTest, OutlineShowsAfterSixStillTicksAndHidesOnMovement) {
  const Zone zone{shell::Edge::Bottom, false, false, {1100, 52}, {813, 52, 287, 52}};
  const auto zone_now = [&] { return std::optional<Zone>(zone); };
  DragTrack track = DragTrack::starting_at({960, 540});
  DragTick tick = capsule_drag_tick(track, {960, 100}, true, zone_now);
  EXPECT_TRUE(tick.set_outline);
  EXPECT_EQ(tick.outline, std::nullopt);
  // The tick that brought the cursor here does not count as still: five more stay silent and the
  // sixth shows the outline.
  for (int i = 1; i <= 5; ++i) {
    tick = capsule_drag_tick(track, {960, 100}, true, zone_now);
    EXPECT_FALSE(tick.set_outline) << i;
  }
  tick = capsule_drag_tick(track, {960, 100}, true, zone_now);
  EXPECT_TRUE(tick.set_outline);
  EXPECT_EQ(tick.outline, zone.pill);
  EXPECT_FALSE(tick.done);

  // A single unit of movement is enough to hide the outline and start the wait again.
  tick = capsule_drag_tick(track, {961, 100}, true, zone_now);
  EXPECT_TRUE(tick.set_outline);
  EXPECT_EQ(tick.outline, std::nullopt);

  tick = capsule_drag_tick(track, {961, 100}, false, zone_now);
  EXPECT_TRUE(tick.done);
  EXPECT_EQ(tick.outline, std::nullopt);
  // The outline is not showing at this moment, yet the drop still carries the zone: docking
  // doesn't depend on the outline having appeared.
  EXPECT_EQ(tick.dropped, zone);
}

// Each axis is handled by itself: the NaN x is skipped while y 300 still widens the track. The
// later move to x 40 shows that the track goes on working.
TEST(CapsuleDragTickTest, ACursorThatIsNotANumberLeavesTheTrackAlone) {
  DragTrack track = DragTrack::starting_at({100, 100});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  capsule_drag_tick(track, {nan, 300}, true, [] { return std::optional<Zone>(); });
  EXPECT_EQ(track.min, (Point{100, 100}));
  EXPECT_EQ(track.max, (Point{100, 300}));
  capsule_drag_tick(track, {40, 100}, true, [] { return std::optional<Zone>(); });
  EXPECT_EQ(track.min, (Point{40, 100}));
  EXPECT_TRUE(track.moved);
}

TEST(DockWidgetTest, TakesTheZonesLayoutTuckAndCorner) {
  // Starts as a tucked column, the opposite of the first zone, so both fields have to be
  // overwritten and the old edge cleared.
  WidgetDock dock{.column = true, .tucked_edge = shell::Edge::Left};
  dock_widget(dock, Zone{shell::Edge::Bottom, false, false, {1100, 52}, {813, 52, 287, 52}});
  EXPECT_FALSE(dock.column);
  EXPECT_EQ(dock.tucked_edge, std::nullopt);
  EXPECT_EQ(dock.free_position, (Point{1100, 52}));
  EXPECT_EQ(dock.pending_move, (Point{1100, 52}));
  dock_widget(dock, Zone{shell::Edge::Right, true, true, {1912, 457}, {1902, 571, 18, 59}});
  EXPECT_TRUE(dock.column);
  EXPECT_EQ(dock.tucked_edge, shell::Edge::Right);
}

}  // namespace
}  // namespace orvix_desktop::widget
