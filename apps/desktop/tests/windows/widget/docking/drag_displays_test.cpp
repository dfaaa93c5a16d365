#include "apps/desktop/src/windows/widget/docking/drag_displays.h"

#include <gtest/gtest.h>

#include "apps/desktop/src/windows/widget/docking/drag_rules.h"
#include "platform/linux/window/testing/fake_native_windows.h"

namespace orvix_desktop::widget {
namespace {

namespace win = orvix_linux::window;

// Two 1920 × 1080 displays side by side, the left one the primary with a 40-pixel panel at its
// bottom; the widget's window is a pill in the middle of the left one.
class DragOnTwoDisplaysTest : public ::testing::Test {
 protected:
  DragOnTwoDisplaysTest() {
    native_.add_monitor({0, 0, 1920, 1080}, 96, win::PixelRect{0, 0, 1920, 1040});
    native_.add_monitor({1920, 0, 3840, 1080});
    widget_ = native_.add_window({813, 528, 1100, 580});
  }

  // The zone of a drop after dragging the pill from the middle of the left display to `to`.
  std::optional<Zone> drop_after(Point to) {
    track_ = DragTrack::starting_at({960, 540});
    capsule_drag_tick(track_, to, true, [] { return std::optional<Zone>(); });
    const std::optional<DragDisplay> display = drag_display(native_, widget_, to);
    if (!display) return std::nullopt;
    DragScene s{.cursor = to, .track = &track_, .work = display->work, .frame = display->frame};
    s.anchor = {1100, 500};
    s.pill_length = s.column_length = 287;
    s.faces = 3;
    s.display_at = display_probe(native_);
    return drop_zone(s);
  }

  win::testing::FakeNativeWindows native_;
  win::NativeId widget_{};
  DragTrack track_;
};

TEST_F(DragOnTwoDisplaysTest, TheSharedEdgeNeverDocksTheOuterEdgesDo) {
  // Near the edge shared with the right display: the probe beyond it finds that display.
  EXPECT_EQ(drop_after({1800, 600}), std::nullopt);
  // The far right edge of the right display docks as a column; within 5 % it tucks.
  const std::optional<Zone> column = drop_after({3700, 600});
  ASSERT_TRUE(column);
  EXPECT_EQ(*column, (Zone{shell::Edge::Right, false, true, {3832, 457}, {3780, 457, 52, 287}}));
  const std::optional<Zone> tucked = drop_after({3800, 600});
  ASSERT_TRUE(tucked);
  EXPECT_TRUE(tucked->tuck);
  EXPECT_EQ(tucked->pill, (Rect{3822, 571, 18, 59}));
  // Down to the left display's bottom: 12 above its panel.
  const std::optional<Zone> bottom = drop_after({960, 100});
  ASSERT_TRUE(bottom);
  EXPECT_EQ(bottom->corner, (Point{1100, 52}));
}

TEST_F(DragOnTwoDisplaysTest, OffEveryDisplayTheWidgetsOwnDisplayIsUsed) {
  const std::optional<DragDisplay> off = drag_display(native_, widget_, {-500, 600});
  ASSERT_TRUE(off);
  EXPECT_EQ(off->work, (Rect{0, 40, 1920, 1040}));
  EXPECT_EQ(off->frame, (Rect{0, 0, 1920, 1080}));
  // A widget window that cannot be measured gives no display, so no zone.
  native_.fail(win::testing::FakeNativeWindows::Op::ClientRect);
  EXPECT_FALSE(drag_display(native_, widget_, {-500, 600}));
}

}  // namespace
}  // namespace orvix_desktop::widget
