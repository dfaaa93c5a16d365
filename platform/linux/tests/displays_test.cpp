/*
 * Checks how monitors given in native pixels are laid out in a logical space, and how points and
 * rectangles convert between the two. Pixels count down from the top; logical rectangles count up
 * from the bottom edge of the primary display, so conversions flip y around primary_height.
 * Display origins, by contrast, still count downwards. Each test builds a layout from made-up
 * monitors and hands it to the conversion functions, which makes every expected number computable
 * by hand.
 */
#include "platform/linux/window/displays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvix_linux::window {
namespace {

// Takes the edges left, top, right, bottom. Frame and work area are the same here, and 96 dpi is a
// scale of 1, so 144 means 1.5.
NativeMonitor mon(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b,
                  unsigned dpi = 96) {
  return {{l, t, r, b}, {l, t, r, b}, dpi};
}

// origins follow the order of monitors, not the order in which the layout places them.
struct LayoutCase {
  const char* name;
  std::vector<NativeMonitor> monitors;
  double primary_height;
  std::vector<std::pair<double, double>> origins;
};

TEST(DisplayLayout, PlacesMonitorsByTheirSharedEdges) {
  // A step to the right or down is divided by the scale of the monitor being left: 2560 / 1.5. A
  // step to the left or up uses the new monitor's own: 1920 / 1.25 = 1536 and 2160 / 2 = 1080. In
  // the chain the first monitor touches only the third, so it has to wait until that one is
  // placed: 1920 + 1920 / 2 = 2880. Past the gap, 3000 / 1.5 = 2000.
  const std::vector<LayoutCase> cases = {
      {"one monitor at 150%", {mon(0, 0, 2560, 1440, 144)}, 960, {{0, 0}}},
      {"right of the primary steps with the primary's scale",
       {mon(0, 0, 2560, 1440, 144), mon(2560, 0, 4480, 1080)},
       960,
       {{0, 0}, {2560 / 1.5, 0}}},
      {"left of the primary steps with its own scale",
       {mon(0, 0, 1920, 1080), mon(-1920, 0, 0, 1080, 120)},
       1080,
       {{0, 0}, {-1536, 0}}},
      {"below the primary",
       {mon(0, 0, 1920, 1080), mon(0, 1080, 1280, 2104)},
       1080,
       {{0, 0}, {0, 1080}}},
      {"above the primary at 200%",
       {mon(0, 0, 1920, 1080), mon(320, -2160, 4160, 0, 192)},
       1080,
       {{0, 0}, {320, -1080}}},
      {"a chain placed over two passes",
       {mon(3840, 0, 5760, 1080), mon(0, 0, 1920, 1080), mon(1920, 0, 3840, 1080, 192)},
       1080,
       {{1920 + 960, 0}, {0, 0}, {1920, 0}}},
      {"a monitor past a gap sits at its pixels over the primary's scale",
       {mon(0, 0, 2880, 1620, 144), mon(3000, 0, 4920, 1080)},
       1080,
       {{0, 0}, {2000, 0}}},
      {"no monitor at (0, 0): the first one is the primary",
       {mon(100, 0, 2020, 1080), mon(2020, 0, 3940, 1080)},
       1080,
       {{0, 0}, {1920, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DisplayLayout layout = layout_displays(c.monitors);
    EXPECT_DOUBLE_EQ(layout.primary_height, c.primary_height);
    // Fatal on a mismatch, because the loop below indexes both lists by the same counter.
    ASSERT_EQ(layout.displays.size(), c.origins.size());
    for (std::size_t i = 0; i < c.origins.size(); ++i) {
      EXPECT_NEAR(layout.displays[i].origin_x, c.origins[i].first, 1e-9) << i;
      EXPECT_NEAR(layout.displays[i].origin_y, c.origins[i].second, 1e-9) << i;
    }
  }
}

// With no display there is no scale or height to convert with, so each function must answer with
// its empty value instead of reading a first element.
TEST(DisplayLayout, NoMonitorsGiveNeutralResults) {
  const DisplayLayout layout = layout_displays({});
  EXPECT_TRUE(layout.displays.empty());
  EXPECT_EQ(layout.primary_height, 0);
  EXPECT_EQ(nearest_display(layout.displays, {0, 0, 10, 10}), nullptr);
  EXPECT_EQ(logical_to_physical_rect(layout, {1, 2, 3, 4}), PixelRect{});
  EXPECT_EQ(pixels_to_logical_rect(layout, {5, 5, 50, 50}, true), Rect{});
  EXPECT_FALSE(display_area_at(layout, 0, 0));
  EXPECT_EQ(pixel_to_logical_point(layout, {10, 10}), std::make_pair(0.0, 0.0));
}

TEST(DisplayConversions, ClientPixelsReadAsLogicalAndConvertBack) {
  struct Case {
    const char* name;
    std::vector<NativeMonitor> monitors;
    PixelRect client;
    Rect logical;
  };
  // In the first case 150 pixels are 100 units high, so y is 960 - 0 - 100 = 860. In the second, x
  // is 2560 / 1.5 plus 100 pixels at scale 1, about 1806.67.
  const std::vector<Case> cases = {
      {"150% monitor", {mon(0, 0, 2560, 1440, 144)}, {0, 0, 300, 150}, {0, 860, 200, 100}},
      {"second monitor at 100% right of a 150% one",
       {mon(0, 0, 2560, 1440, 144), mon(2560, 0, 4480, 1080)},
       {2660, 100, 2960, 400},
       {1807, 960 - 100 - 300, 300, 300}},  // x rounded: 1806.67 gives the same pixels
      {"zero-size client area", {mon(0, 0, 1920, 1080)}, {40, 60, 40, 60}, {40, 1020, 0, 0}},
      {"odd pixels at 125%", {mon(0, 0, 1920, 1080, 120)}, {101, 33, 258, 190}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DisplayLayout layout = layout_displays(c.monitors);
    const Rect r = pixels_to_logical_rect(layout, c.client, /*exact=*/true);
    // An empty logical rectangle means that no values are given: the 125% case checks the round
    // trip alone, with edges such as 101 / 1.25 = 80.8 that are not whole units.
    if (c.logical != Rect{}) {
      EXPECT_NEAR(r.x, c.logical.x, 1e-6);
      EXPECT_NEAR(r.y, c.logical.y, 1e-6);
      EXPECT_NEAR(r.w, c.logical.w, 1e-6);
      EXPECT_NEAR(r.h, c.logical.h, 1e-6);
    }
    // Whatever the scale, measuring and placing again lands on the same pixels.
    EXPECT_EQ(logical_to_physical_rect(layout, r), c.client);
  }
}

TEST(DisplayConversions, TiesGoToTheDisplayEnumeratedFirst) {
  const DisplayLayout layout =
      layout_displays(std::vector{mon(0, 0, 1920, 1080), mon(1920, 0, 3840, 1080)});
  // A point on the shared edge belongs to the first display.
  const auto at_edge = display_area_at(layout, 1920, 500);
  ASSERT_TRUE(at_edge);
  EXPECT_EQ(at_edge->frame, (Rect{0, 0, 1920, 1080}));
  // Half a unit past the edge is already the second display.
  EXPECT_EQ(display_area_at(layout, 1920.5, 500)->frame, (Rect{1920, 0, 1920, 1080}));
  EXPECT_FALSE(display_area_at(layout, std::nan(""), 500));
  // The display is 1080 high, so this point lies just above it and belongs to none.
  EXPECT_FALSE(display_area_at(layout, 100, 1080.5));
  // A rectangle centred on the shared edge converts on the first display.
  const PixelRect p = logical_to_physical_rect(layout, {1900, 500, 40, 40});
  // The centre is x = 1900 + 20 = 1920. The top edge is 1080 - (500 + 40) = 540.
  EXPECT_EQ(p, (PixelRect{1900, 540, 1940, 580}));
  // Pixel rectangles measure from the centre pixel: a centre exactly at 1920 is on the second.
  EXPECT_EQ(nearest_display(layout.displays, {1910, 0, 1930, 10}), &layout.displays[1]);
  // The centre is now (1909 + 1929) / 2 = 1919, the last pixel column of the first display. On
  // pixels the shared edge belongs to the second display, in logical units to the first.
  EXPECT_EQ(nearest_display(layout.displays, {1909, 0, 1929, 10}), &layout.displays[0]);
}

TEST(DisplayConversions, NaNAndHugeValuesBecomeSafePixels) {
  const DisplayLayout layout = layout_displays(std::vector{mon(0, 0, 1920, 1080)});
  const double nan = std::nan("");
  // A NaN x counts as 0 while the other values convert as usual: 1080 - 100 = 980 for the top.
  EXPECT_EQ(logical_to_physical_rect(layout, {nan, 0, 100, 100}), (PixelRect{0, 980, 100, 1080}));
  EXPECT_EQ(logical_to_physical_rect(layout, {0, 0, nan, 100}).right, 0);
  // Values out of range stop at the limits; a plain cast of such a double to an integer is
  // undefined behaviour.
  EXPECT_EQ(to_i32(1e300), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(to_i32(-1e300), std::numeric_limits<std::int32_t>::min());
  // Halves round away from zero on both sides.
  EXPECT_EQ(to_i32(2.5), 3);
  EXPECT_EQ(to_i32(-2.5), -3);
}

TEST(DisplayConversions, WorkAreaAndPointerAreLogical) {
  // The second rectangle is the work area, ending at pixel 1380. That is 920 units, so its bottom
  // lies at 960 - 920 = 40.
  std::vector<NativeMonitor> monitors = {{{0, 0, 2560, 1440}, {0, 0, 2560, 1380}, 144}};
  const DisplayLayout layout = layout_displays(monitors);
  // A 60-pixel panel at the bottom is 40 logical units at 150%.
  EXPECT_EQ(layout.work_area_of(layout.displays[0]), (Rect{0, 40, 2560 / 1.5, 920}));
  // 300 / 1.5 = 200, and pixel row 1440 is 960 units down, which is logical 0.
  EXPECT_EQ(pixel_to_logical_point(layout, {300, 1440}), std::make_pair(200.0, 0.0));
  // Every inset is the distance from the outer edge inwards: 14 - 10, 50 - 20, 110 - 106 and 220 -
  // 216.
  EXPECT_EQ(insets_between({10, 20, 110, 220}, {14, 50, 106, 216}), (FrameInsets{4, 30, 4, 4}));
}

}  // namespace
}  // namespace orvix_linux::window
