// The shared presets, laid out: badges overhang their parent's corner, shadows replace.
#include "apps/desktop/src/ui/presets.h"

#include <gtest/gtest.h>

#include "apps/desktop/tests/support/qt_app.h"
#include "platform/kit/layout/layout.h"
#include "platform/kit/text/text_system.h"

namespace orvix_desktop::ui {
namespace {

TEST(PresetsTest, BadgesOverhangTheBottomRightCornerByTwoWhateverTheParentsSize) {
  desktop_test::ensure_qt_app();
  kit::TextSystem text;
  // The offset must not scale with the parent: at a side of 30 the badge's right edge stands 32
  // from the face's left, so a badge of 14 begins at 18, and at 120 it begins at 108.
  for (float side : {30.f, 44.f, 120.f}) {
    for (auto* make : {&away_badge, &muted_badge}) {
      kit::Element root = kit::div().child(
          kit::div().id("face").relative().w(side).h(side).child(make().id("badge")));
      kit::layout_tree(root, {400, 400}, text, kit::TextStyle{});
      const kit::Rect face = root.find(kit::ElementId("face"))->bounds();
      const kit::Rect badge = root.find(kit::ElementId("badge"))->bounds();
      EXPECT_EQ(badge.size, (kit::Size{14, 14})) << side;
      EXPECT_FLOAT_EQ(badge.right(), face.right() + 2) << side;
      EXPECT_FLOAT_EQ(badge.bottom(), face.bottom() + 2) << side;
    }
  }
}

TEST(PresetsTest, LargeShadowReplacesAndTextPresetCutsOneLine) {
  // One shadow is set first and the preset is applied twice, so a preset that appended would leave
  // 1 + 2 + 2 = 5 shadows; only replacing the list gives 2. The size is asserted, not just
  // expected, because the lines below index both entries.
  kit::Element twice = large_shadow(large_shadow(kit::div().shadow(kit::Shadow{.blur = 1})));
  ASSERT_EQ(twice.style().shadows.size(), 2u);
  EXPECT_EQ(twice.style().shadows[0].offset, (kit::Point{0, 10}));
  EXPECT_EQ(twice.style().shadows[0].blur, 15);
  EXPECT_EQ(twice.style().shadows[0].spread, -3);
  EXPECT_EQ(twice.style().shadows[1].offset, (kit::Point{0, 4}));
  EXPECT_EQ(twice.style().shadows[1].spread, -4);

  // The size of 13 is set before the preset runs, so the last check would catch a preset that
  // overwrote the whole text style.
  const kit::Element cut = style_text_preset(kit::div().w(100).text_size(13));
  EXPECT_EQ(cut.style().overflow_x, kit::Overflow::Hidden);
  EXPECT_EQ(cut.style().overflow_y, kit::Overflow::Hidden);
  EXPECT_EQ(cut.style().text.white_space, kit::WhiteSpace::NoWrap);
  EXPECT_EQ(cut.style().text.overflow, kit::TextOverflow::Ellipsis);
  EXPECT_EQ(cut.style().text.size, 13);  // other settings stay
}

}  // namespace
}  // namespace orvix_desktop::ui
