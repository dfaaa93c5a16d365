/*
 * Exercises the window placer directly on fake native windows, without an application or executor,
 * so its calls take effect at once. What happens to a window from outside, such as a user's move,
 * a resize or its destruction, reaches the placer only when the test calls `native.pump_events()`.
 * Two kinds of state are checked across calls: links, which hold a rider's pixel offset from its
 * leader, and recorded shapes, which let an unchanged window be left alone. Placements give y
 * upward from the monitor's bottom, while the rectangles compared are pixels with y downward.
 */
#include "platform/linux/window/window_placer.h"

#include <gtest/gtest.h>

#include "platform/linux/window/testing/fake_native_windows.h"

namespace orvix_linux::window {
namespace {

using testing::FakeNativeWindows;
using Op = FakeNativeWindows::Op;

class WindowPlacerTest : public ::testing::Test {
 protected:
  // One monitor at the origin keeps the arithmetic short: a placement's top edge is 1080 - y - h.
  WindowPlacerTest() { native.add_monitor({0, 0, 1920, 1080}); }

  PixelPoint origin(NativeId id) {
    const auto r = native.window(id).client;
    return {r.left, r.top};
  }

  FakeNativeWindows native;
  WindowPlacer placer{native};
};

TEST_F(WindowPlacerTest, PlacesTheClientAreaOnExactPixelsAndShowsWithoutActivation) {
  // The frame is 4 pixels wide at the sides and bottom and 30 at the top. It must not shift or
  // shrink the requested client area, which is what the assertion reads.
  const NativeId framed = native.add_window({0, 0, 10, 10}, {4, 30, 4, 4}, /*visible=*/false);
  placer.apply_window_placements({{.hwnd = framed, .x = 100, .y = 80, .w = 640, .h = 360}});
  // y upward: the top edge is 1080 - 80 - 360 = 640.
  EXPECT_EQ(native.window(framed).client, (PixelRect{100, 640, 740, 1000}));
  EXPECT_TRUE(native.window(framed).visible);
}

TEST_F(WindowPlacerTest, AWindowPlacedTwiceIsTouchedOnce) {
  const NativeId id = native.add_window({0, 0, 10, 10});
  const WindowPlacement p{.radius = 14, .hwnd = id, .x = 10, .y = 10, .w = 200, .h = 100};
  placer.apply_window_placements({p});
  // An identical placement finds the bounds and shape already in place, so neither native call is
  // repeated.
  placer.apply_window_placements({p});
  EXPECT_EQ(native.set_bounds_calls, 1);
  EXPECT_EQ(native.region_calls, 1);
}

TEST_F(WindowPlacerTest, RegionsFollowRadiusFrameAndDpi) {
  const NativeId frameless = native.add_window({0, 0, 200, 100});
  // With this frame the outer window starts at (0, 0), so the client area begins at (4, 30) within
  // it.
  const NativeId framed = native.add_window({4, 30, 204, 130}, {4, 30, 4, 4});
  const NativeId dense = native.add_window({0, 0, 200, 100});
  native.window(dense).dpi = 144;

  // A shape is planted first, so that its removal can be seen.
  native.window(frameless).region = std::vector<PixelRect>{{0, 0, 1, 1}};
  placer.apply_rounded_region(frameless, 0);
  EXPECT_FALSE(native.window(frameless).region) << "radius 0 without a frame removes the shape";

  placer.apply_rounded_region(framed, 0);
  EXPECT_EQ(native.window(framed).region, (std::vector<PixelRect>{{4, 30, 204, 130}}))
      << "radius 0 with a frame clips to the client area";

  // Radius 26 at 144 DPI cuts with an ellipse of 78 pixels: 39 columns of the top row go.
  placer.apply_rounded_region(dense, 26);
  const auto& region = *native.window(dense).region;
  EXPECT_GT(region.front().left, 20);
  EXPECT_LE(region.front().left, 39);
  // The record keeps the radius as requested, not the scaled 39 pixels, next to the client size in
  // pixels.
  EXPECT_EQ(placer.regions().at(dense), (RoundedRegion{26, 200, 100}));
}

TEST_F(WindowPlacerTest, AFailedShapeIsRecordedAndTriedAgain) {
  const NativeId id = native.add_window({0, 0, 200, 100});
  native.fail(Op::SetRegion);
  placer.apply_rounded_region(id, 16);
  // The size of -1 by -1 equals no real client size, so the next call with the same radius does
  // not take the shape as done. Once the failure is healed, that call records 200 by 100; the
  // failed attempt counts among the two region calls.
  EXPECT_EQ(placer.regions().at(id), (RoundedRegion{16, -1, -1}));
  native.heal(Op::SetRegion);
  placer.apply_rounded_region(id, 16);
  EXPECT_EQ(placer.regions().at(id), (RoundedRegion{16, 200, 100}));
  EXPECT_EQ(native.region_calls, 2);
}

TEST_F(WindowPlacerTest, RidersFollowANativeMoveButNotAProgrammaticOne) {
  const NativeId leader = native.add_window({100, 100, 340, 152});
  const NativeId rider = native.add_window({0, 0, 10, 10});
  // The rider sits 20 above the leader's top (logical y upward).
  placer.apply_window_placements(
      {{.leader = leader, .hwnd = rider, .x = 100, .y = 1080 - 100 + 20, .w = 80, .h = 80}});
  ASSERT_EQ(placer.links().size(), 1u);
  // The rider's top is 1080 - 1000 - 80 = 0, against the leader's 100, and both left edges are at
  // 100: the offset is (0, -100).
  EXPECT_EQ(placer.links()[0], (WindowLink{rider, leader, 0, -100}));

  // Moved by the program: the rider stays; the offset is measured again.
  placer.set_window_client_bounds(leader, {500, 500, 740, 552});
  native.pump_events();
  EXPECT_EQ(origin(rider), (PixelPoint{100, 0}));
  EXPECT_EQ(placer.links()[0], (WindowLink{rider, leader, -400, -500}));

  // Dragged by the user: the rider keeps its offset.
  native.user_move(leader, {800, 600});
  native.pump_events();
  EXPECT_EQ(origin(rider), (PixelPoint{400, 100}));
}

TEST_F(WindowPlacerTest, HidingOrPlacingALeaderByItselfUnlinksItsRiders) {
  const NativeId leader = native.add_window({100, 100, 340, 152});
  const NativeId rider = native.add_window({0, 0, 10, 10});
  const NativeId other = native.add_window({0, 0, 10, 10});
  placer.apply_window_placements(
      {{.leader = leader, .hwnd = rider, .x = 0, .y = 0, .w = 80, .h = 80},
       {.leader = leader, .hwnd = other, .x = 90, .y = 0, .w = 80, .h = 80}});
  ASSERT_EQ(placer.links().size(), 2u);
  // Naming no leader makes this a placement by itself, so only this window's link goes and the
  // other rider stays linked.
  placer.apply_window_placements({{.hwnd = other, .x = 90, .y = 0, .w = 80, .h = 80}});
  EXPECT_EQ(placer.links().size(), 1u) << "a by-itself placement drops the window's own link";

  placer.apply_window_placements({{.hwnd = leader, .hidden = true}});
  EXPECT_TRUE(placer.links().empty());
  EXPECT_FALSE(native.window(leader).visible);
  // Had the link survived, this move would have dragged the rider away from (0, 1000), where its
  // placement put it.
  native.user_move(leader, {900, 900});
  native.pump_events();
  EXPECT_EQ(origin(rider), (PixelPoint{0, 1000})) << "unlinked riders stay where they are";
}

TEST_F(WindowPlacerTest, ADestroyedWindowDropsItsLinksAndShape) {
  const NativeId leader = native.add_window({100, 100, 340, 152});
  const NativeId rider = native.add_window({0, 0, 10, 10});
  placer.apply_window_placements(
      {{.radius = 20, .leader = leader, .hwnd = rider, .x = 0, .y = 0, .w = 80, .h = 80}});
  ASSERT_EQ(placer.links().size(), 1u);
  // A leader's end removes the links that point to it; the rider's shape record must last until
  // the rider itself is destroyed.
  native.destroy_window(leader);
  native.pump_events();
  EXPECT_TRUE(placer.links().empty());
  native.destroy_window(rider);
  native.pump_events();
  EXPECT_FALSE(placer.regions().contains(rider));
}

TEST_F(WindowPlacerTest, AGoneWindowIsPlacedQuietlyAndRecordsNoLink) {
  const NativeId leader = native.add_window({100, 100, 340, 152});
  // The id was never added to the fake. The bounds call is still attempted and counted, but a link
  // to a window that could not be placed must not remain.
  placer.apply_window_placements(
      {{.leader = leader, .hwnd = 0xdead, .x = 0, .y = 0, .w = 80, .h = 80}});
  EXPECT_TRUE(placer.links().empty());
  EXPECT_EQ(native.set_bounds_calls, 1);
}

TEST_F(WindowPlacerTest, AResizedRoundedWindowIsRoundedAgain) {
  const NativeId id = native.add_window({0, 0, 200, 100});
  placer.apply_rounded_region(id, 16);
  // No placement with a leader is made here to start the watches, so the test starts them itself;
  // the resize below is noticed through them.
  placer.watch_window_events();
  native.user_move(id, {50, 50});
  native.pump_events();
  EXPECT_EQ(native.region_calls, 1) << "a move of the same size keeps the shape";
  native.set_outer_bounds(id, {0, 0, 300, 150});
  native.pump_events();
  EXPECT_EQ(native.region_calls, 2);
  EXPECT_EQ(placer.regions().at(id), (RoundedRegion{16, 300, 150}));
}

TEST_F(WindowPlacerTest, FailedWatchesAreLoggedOnceAndNeverRetried) {
  const NativeId leader = native.add_window({100, 100, 340, 152});
  const NativeId rider = native.add_window({0, 0, 10, 10});
  native.fail(Op::LocationHook);
  placer.apply_window_placements(
      {{.leader = leader, .hwnd = rider, .x = 0, .y = 0, .w = 80, .h = 80}});
  // Repeats the placement to offer the failed watch a second chance; a retry would raise the
  // attempts above two.
  placer.apply_window_placements(
      {{.leader = leader, .hwnd = rider, .x = 0, .y = 0, .w = 80, .h = 80}});
  EXPECT_EQ(native.hook_attempts, 2) << "one attempt for each of the two watches";
  native.user_move(leader, {900, 900});
  native.pump_events();
  EXPECT_EQ(origin(rider), (PixelPoint{0, 1000})) << "without the location watch riders stay";
}

TEST_F(WindowPlacerTest, PositionWindowKeepsItsAnchor) {
  // `start` and `expected` are client areas in pixels; `w` and `h` are the new size.
  struct Case {
    const char* name;
    PixelRect start;
    WindowAnchor anchor;
    float w, h;
    PixelRect expected;
  };
  // In the clamped centre case the middle is x = 1800, so a width of 600 would span 1500 to 2100;
  // it shifts left by 180 to end at 1920. The oversized one cannot fit, so left and bottom win:
  // 1080 - 1200 puts its top at -120. In the point case, (50, 20) inside the old window is pixel
  // (150, 120); the new window has its (10, 5) there, so its corner is (140, 115).
  const std::vector<Case> cases = {
      {"top-left keeps the top edge",
       {100, 100, 300, 200},
       {.kind = WindowAnchor::Kind::TopLeft},
       200,
       300,
       {100, 100, 300, 400}},
      {"top-left is not clamped, even partly off the screen",
       {1800, 900, 1900, 1000},
       {.kind = WindowAnchor::Kind::TopLeft},
       400,
       400,
       {1800, 900, 2200, 1300}},
      {"centre keeps the centre",
       {500, 500, 700, 600},
       {.kind = WindowAnchor::Kind::Centre},
       400,
       200,
       {400, 450, 800, 650}},
      {"centre stays inside the work area",
       {1700, 100, 1900, 200},
       {.kind = WindowAnchor::Kind::Centre},
       600,
       100,
       {1320, 100, 1920, 200}},
      {"centre larger than the work area sits at its left and bottom",
       {100, 100, 300, 200},
       {.kind = WindowAnchor::Kind::Centre},
       2400,
       1200,
       {0, -120, 2400, 1080}},
      {"point keeps the point",
       {100, 100, 300, 200},
       {.kind = WindowAnchor::Kind::Point, .from_x = 50, .from_y = 20, .to_x = 10, .to_y = 5},
       100,
       50,
       {140, 115, 240, 165}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for each case keeps shapes and positions of earlier cases from affecting it.
    const NativeId id = native.add_window(c.start);
    placer.position_window(id, c.w, c.h, 0, c.anchor);
    EXPECT_EQ(native.window(id).client, c.expected);
  }
}

}  // namespace
}  // namespace orvix_linux::window
