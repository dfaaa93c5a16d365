// The screen window's sizes for the knob, the wheel and a pinch.
#include "apps/desktop/src/windows/screen_window/screen_zoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvix_desktop::screen_window {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ScreenZoom, KnobWidthFollowsThePointerWithinLimits) {
  struct Row {
    float x, y, width;
  };
  const Row rows[] = {
      {624, 344, 640},        // the knob's own spot on a 640-wide window
      {700, 100, 716},        // the pointer to the right: x decides
      {100, 400, 739.5556f},  // below: (y + 16) * 16 / 9 decides
      {-500, -500, 320},      // far up and left: the smallest window (180 high)
      {5000, 10, 1600},       // far right: the largest (900 high)
      {400, kNaN, 416},       // no usable y: x alone
      {kNaN, kNaN, 320},      // nothing usable: the smallest, never NaN
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x << ", " << r.y);
    EXPECT_NEAR(knob_drag_width(r.x, r.y), r.width, 0.01f);
  }
  EXPECT_FLOAT_EQ(screen_height(320), 180);
  EXPECT_FLOAT_EQ(screen_height(1600), 900);
}

TEST(ScreenZoom, WheelAndPinchScaleTheWidthWithinLimits) {
  struct Row {
    float width, change, expected;
  };
  const Row wheel[] = {
      {640, 10, 620},   // a wheel step shrinks by twice its pixels
      {640, -48, 736},  // one notch the other way grows
      {640, 0.25f, 639.5f}, {330, 20, 320}, {1590, -20, 1600},
  };
  for (const Row& r : wheel) {
    SCOPED_TRACE(testing::Message() << "wheel " << r.width << " by " << r.change);
    EXPECT_FLOAT_EQ(wheel_zoom_width(r.width, r.change), r.expected);
  }
  const Row pinch[] = {
      {640, 0.25f, 800},  {640, -0.5f, 320}, {400, -0.5f, 320},  // never below the smallest
      {1200, 0.5f, 1600},                                        // never above the largest
      {640, -2, 320},                                            // a scale below zero
  };
  for (const Row& r : pinch) {
    SCOPED_TRACE(testing::Message() << "pinch " << r.width << " by " << r.change);
    EXPECT_FLOAT_EQ(pinch_zoom_width(r.width, r.change), r.expected);
  }
}

TEST(ScreenZoom, ChangesUnderHalfAPixelAreIgnored) {
  EXPECT_EQ(width_change(640, 640.4f), std::nullopt);
  EXPECT_EQ(width_change(640, 639.6f), std::nullopt);
  EXPECT_EQ(width_change(640, 640.5f), 640.5f);
  EXPECT_EQ(width_change(320, 320), std::nullopt);
}

}  // namespace
}  // namespace orvix_desktop::screen_window
