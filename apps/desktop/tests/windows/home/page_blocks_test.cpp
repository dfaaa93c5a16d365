/*
 * Builds the small parts of the home pages by calling their functions directly, with no app,
 * window or layout, and checks the elements they return. Sizes, colours, cursors and hover styles
 * are read from each element's style, and content from its children in order. An unset cursor or
 * hover style is how a part shows that it cannot be pressed. The tests share no state, so they can
 * run in any order.
 */
#include "apps/desktop/src/windows/home/page_blocks.h"

#include <gtest/gtest.h>

#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/tests/support/ui_scene.h"

namespace orvix_desktop::home {
namespace {

using orvix_desktop::testing::px_of;
namespace palette = ui::palette;

// The same function draws both states. Enabled, it is a 22-pixel square around a 14-pixel icon
// with a hand cursor and a hover background.
TEST(PageBlocks, PageButtonEnabledAndDisabled) {
  const auto enabled = page_button("older", ui::Icon::ChevronLeft, true);
  EXPECT_EQ(*enabled.element_id(), kit::ElementId("older"));
  EXPECT_EQ(px_of(enabled.style().width), 22);
  EXPECT_EQ(px_of(enabled.style().height), 22);
  EXPECT_EQ(enabled.style().radii, kit::Corners::all(6));
  EXPECT_EQ(enabled.style().cursor, kit::Cursor::PointingHand);
  EXPECT_EQ(enabled.hover_style()->background->color, palette::white(0.07f));
  ASSERT_EQ(enabled.child_elements().size(), 1u);
  EXPECT_EQ(enabled.child_elements()[0].asset_path(), "icons/chevron-left.svg");
  EXPECT_EQ(px_of(enabled.child_elements()[0].style().width), 14);
  EXPECT_EQ(*enabled.child_elements()[0].style().text.color, palette::kTextMuted);

  const auto disabled = page_button("newer", ui::Icon::ChevronRight, false);
  // Disabled means that the cursor and the hover style are not set at all, rather than set to
  // neutral values. The icon stays, in a darker colour.
  EXPECT_FALSE(disabled.style().cursor);
  EXPECT_FALSE(disabled.hover_style());
  EXPECT_EQ(*disabled.child_elements()[0].style().text.color, palette::hex(0x2C2F38));
}

TEST(PageBlocks, PillButtonCountAndUnderline) {
  struct Case {
    // An empty count and a count of 0 are different cases: 0 is drawn as "0", while an empty one
    // adds no child.
    std::optional<std::uint64_t> count;
    bool active;
    std::vector<std::string> texts;  // the children's texts; "" for the underline
  };
  const std::vector<Case> cases = {
      {0, false, {"Recordings", "0"}},
      {std::nullopt, false, {"Recordings"}},
      {std::nullopt, true, {"Recordings", ""}},
      {3, true, {"Recordings", "3", ""}},
  };
  for (const Case& c : cases) {
    const auto pill = pill_button("tab-recordings", "Recordings", c.count, c.active);
    // Has to be an ASSERT, since the lines below index the children. Their order is label, then
    // count if given, then underline if active, so {3, true} gives three and {nullopt, true} two.
    ASSERT_EQ(pill.child_elements().size(), c.texts.size());
    EXPECT_EQ(*pill.style().text.color, c.active ? palette::kText : palette::kTextMuted);
    EXPECT_EQ(pill.hover_style()->text_color, palette::kText);
    EXPECT_EQ(pill.style().cursor, kit::Cursor::PointingHand);
    EXPECT_EQ(pill.child_elements()[0].text(), "Recordings");
    if (c.count) {
      const auto& count = pill.child_elements()[1];
      // The label is a text element itself, but the count is a box around its text, hence one
      // level deeper.
      EXPECT_EQ(count.child_elements()[0].text(), c.texts[1]);
      EXPECT_EQ(*count.style().text.size, 11);
    }
    if (c.active) {
      const auto& line = pill.child_elements().back();
      EXPECT_EQ(line.style().position, kit::Position::Absolute);
      // The line is taken out of the flow and sits one pixel below the pill's bottom edge, so
      // being active does not change the pill's height.
      EXPECT_EQ(px_of(line.style().inset.bottom), -1);
      EXPECT_EQ(px_of(line.style().height), 2);
      EXPECT_EQ(line.style().background->color, palette::kText);
    }
  }
}

TEST(PageBlocks, SectionLabel) {
  const auto label = section_label("Yesterday");
  EXPECT_EQ(px_of(label.style().padding.top), 12);
  EXPECT_EQ(px_of(label.style().padding.left), 8);
  EXPECT_EQ(*label.style().text.weight, 600);
  EXPECT_EQ(*label.style().text.color, palette::kTextFaint);
  EXPECT_EQ(label.child_elements()[0].text(), "Yesterday");
}

TEST(PageBlocks, RoomIconReplacesTheFallback) {
  const auto fallback = [] { return kit::div().id("initials"); };
  EXPECT_EQ(*with_room_icon(nullptr, fallback(), 36).element_id(), kit::ElementId("initials"));
  // A default QImage holds no pixels. It counts as no icon, just like the null pointer above, and
  // the fallback is returned in both cases.
  const QImage empty;
  EXPECT_EQ(*with_room_icon(&empty, fallback(), 36).element_id(), kit::ElementId("initials"));

  QImage wide(80, 20, QImage::Format_ARGB32);  // not square: still a circle of the given size
  wide.fill(Qt::red);
  const auto icon = with_room_icon(&wide, fallback(), 40);
  EXPECT_FALSE(icon.find("initials"));
  EXPECT_EQ(px_of(icon.style().width), 40);
  EXPECT_EQ(px_of(icon.style().height), 40);
  EXPECT_EQ(icon.style().overflow_x, kit::Overflow::Hidden);
  ASSERT_EQ(icon.child_elements().size(), 1u);
  EXPECT_EQ(icon.child_elements()[0].kind(), kit::Element::Kind::Image);
  // The image takes the full width of the 40-pixel box, and the box hides what sticks out, so an
  // 80 by 20 picture cannot stretch the icon.
  EXPECT_EQ(icon.child_elements()[0].style().width, kit::Length::full());
}

}  // namespace
}  // namespace orvix_desktop::home
