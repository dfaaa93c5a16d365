// Layout as data: trees and the rectangles they must produce.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "platform/kit/layout/layout.h"
#include "platform/kit/tests/qt_app.h"

namespace {

using namespace kit;

struct LayoutCase {
  std::string name;
  Size viewport;
  // A function rather than a finished tree, so that each tree is built only when its case runs.
  std::function<Element()> tree;
  // Keyed by element id, with positions relative to the viewport's corner and not to the parent.
  // Ids left out are not checked.
  std::map<std::string, Rect> expected;
};

// The sizes are only a starting point in a flex container: without flex_none the box may still
// shrink along the main axis.
Element box(const char* id, float w, float h) { return div().id(id).w(w).h(h); }

// Each case has few elements and round numbers, so a result can be worked out by hand. Boxes of 80
// and 120 in a width of 100 are 100 too wide; shrinking follows the basis, 40 and 60 are taken
// off, and 40 and 60 remain. Percentages refer to the content box: half of 200 less 10 of padding
// on each side is 90.
std::vector<LayoutCase> cases() {
  return {
      {"row with gap and padding",
       {200, 100},
       [] { return div().flex().gap(10).p(5).child(box("a", 20, 10)).child(box("b", 30, 10)); },
       {{"a", rect(5, 5, 20, 10)}, {"b", rect(35, 5, 30, 10)}}},
      {"auto cross size stretches",
       {200, 100},
       [] {
         // The alignment on the second box applies to its own children, so the box itself still
         // stretches to the full height of 100.
         return div().flex().child(div().id("a").w(20)).child(div().id("b").w(20).items_start());
       },
       {{"a", rect(0, 0, 20, 100)}, {"b", rect(20, 0, 20, 100)}}},
      {"grow takes the free space",
       {200, 100},
       [] { return div().flex().child(div().id("a").w(50)).child(div().id("b").flex_1()); },
       {{"a", rect(0, 0, 50, 100)}, {"b", rect(50, 0, 150, 100)}}},
      {"grow in proportion",
       {300, 10},
       [] {
         // Neither box has content, so all 300 is free and is split 1 to 2 into 100 and 200.
         return div().flex().child(div().id("a").flex_grow(1)).child(div().id("b").flex_grow(2));
       },
       {{"a", rect(0, 0, 100, 10)}, {"b", rect(100, 0, 200, 10)}}},
      {"shrink in proportion to the basis",
       {100, 10},
       [] { return div().flex().child(box("a", 80, 10)).child(box("b", 120, 10)); },
       {{"a", rect(0, 0, 40, 10)}, {"b", rect(40, 0, 60, 10)}}},
      {"flex none does not shrink",
       {100, 10},
       [] { return div().flex().child(box("a", 80, 10).flex_none()).child(box("b", 80, 10)); },
       {{"a", rect(0, 0, 80, 10)}, {"b", rect(80, 0, 20, 10)}}},
      {"max width caps growth",
       {200, 10},
       [] { return div().flex().child(div().id("a").flex_1().max_w(60)).child(box("b", 10, 10)); },
       {{"a", rect(0, 0, 60, 10)}, {"b", rect(60, 0, 10, 10)}}},
      {"a wrapping row breaks lines, with column and row gaps",
       {100, 200},
       [] {
         // Two boxes and a gap take 84, and a third would need 128, so each line holds two. Five
         // boxes make three lines, and the height is 3 × 20 + 2 × 8 = 76.
         auto grid = div().id("grid").flex().flex_wrap().gap_x(4).gap_y(8);
         for (const char* id : {"a", "b", "c", "d", "e"}) grid.child(box(id, 40, 20));
         return div().child(std::move(grid));
       },
       {{"grid", rect(0, 0, 100, 76)},
        {"b", rect(44, 0, 40, 20)},
        {"c", rect(0, 28, 40, 20)},
        {"e", rect(0, 56, 40, 20)}}},
      {"a grid of fractions fills the box",
       {200, 100},
       [] {
         auto grid = div().flex().flex_wrap().size_full();
         for (const char* id : {"a", "b", "c"}) {
           // The padding counts within the percentage size. Were it added on top, two boxes would
           // need 216 and no longer fit the 200 wide line.
           grid.child(div().id(id).w(percent(50)).h(percent(50)).p(4));
         }
         return grid;
       },
       {{"a", rect(0, 0, 100, 50)}, {"b", rect(100, 0, 100, 50)}, {"c", rect(0, 50, 100, 50)}}},
      {"wrapped lines share the free height and their items stretch",
       {100, 100},
       [] {
         // The first two boxes need 120 and break into separate lines, and the third fits beside
         // the second. The second line starts at 35 + 10 = 45 and is 55 high, so the box aligned
         // to its end sits at 45 + 55 - 10 = 90.
         return div()
             .flex()
             .flex_wrap()
             .gap_y(10)
             .child(div().id("a").w(60))
             .child(div().id("b").w(60).child(box("inner", 10, 20)))
             .child(div().id("c").w(30).h(10).self_align(Align::End));
       },
       // 70 px free: 35 more for each line, the empty one and the one 20 high.
       {{"a", rect(0, 0, 60, 35)}, {"b", rect(0, 45, 60, 55)}, {"c", rect(60, 90, 30, 10)}}},
      {"min width stops shrinking and the others take the rest",
       {100, 10},
       [] { return div().flex().child(box("a", 100, 10).min_w(70)).child(box("b", 100, 10)); },
       {{"a", rect(0, 0, 70, 10)}, {"b", rect(70, 0, 30, 10)}}},
      {"a column's items keep their content height beside a scrolling list",
       {100, 300},
       [] {
         // With a minimum of 0 the list can shrink below its 800 of rows, so it takes what the
         // others leave: 300 - 50 - 30 = 220. The last item starts from a basis of 0 but can't go
         // below its content of 30.
         auto rows = div().id("list").flex_grow(1).min_h(0).overflow_y_scroll();
         for (int i = 0; i < 20; ++i) rows.child(div().h(40));
         return div()
             .flex_col()
             .child(div().id("head").child(div().h(50)))
             .child(std::move(rows))
             .child(div().id("foot").flex_1().child(div().h(30)));
       },
       {{"head", rect(0, 0, 100, 50)},
        {"list", rect(0, 50, 100, 220)},
        {"foot", rect(0, 270, 100, 30)}}},
      {"a column's items without content, or clipping, shrink",
       {100, 100},
       [] {
         // The first box has no content to stop it, and the second clips its own, so neither has a
         // lower limit above zero.
         return div()
             .flex_col()
             .child(box("a", 100, 80))
             .child(div().id("b").h(80).overflow_hidden().child(div().h(80)))
             .child(div().id("c").h(80).child(div().h(40)));
       },
       // 140 too much: c stops at its content (40), a and b share the rest.
       {{"a", rect(0, 0, 100, 30)}, {"b", rect(0, 30, 100, 30)}, {"c", rect(0, 60, 100, 40)}}},
      {"centred both ways in a column",
       {100, 100},
       [] { return div().flex_col().items_center().justify_center().child(box("a", 20, 20)); },
       {{"a", rect(40, 40, 20, 20)}}},
      {"items end",
       {100, 50},
       [] { return div().flex().items_end().child(box("a", 20, 20)); },
       {{"a", rect(0, 30, 20, 20)}}},
      {"justify between",
       {100, 10},
       [] {
         // The 70 left over go into the two gaps, 35 each, so the middle box starts at 10 + 35 =
         // 45.
         return div()
             .flex()
             .justify_between()
             .child(box("a", 10, 10))
             .child(box("b", 10, 10))
             .child(box("c", 10, 10));
       },
       {{"a", rect(0, 0, 10, 10)}, {"b", rect(45, 0, 10, 10)}, {"c", rect(90, 0, 10, 10)}}},
      {"justify around",
       {100, 10},
       [] { return div().flex().justify_around().child(box("a", 10, 10)).child(box("b", 30, 10)); },
       {{"a", rect(15, 0, 10, 10)}, {"b", rect(55, 0, 30, 10)}}},
      {"percent of the content box",
       {200, 100},
       [] { return div().p(10).child(div().id("a").w(percent(50)).h_full()); },
       {{"a", rect(10, 10, 90, 80)}}},
      {"block children stack and fill the width",
       {200, 100},
       [] { return div().px(4).child(div().id("a").h(10)).child(div().id("b").h(20).mt(5)); },
       {{"a", rect(4, 0, 192, 10)}, {"b", rect(4, 15, 192, 20)}}},
      {"margins offset in a row",
       {200, 20},
       [] { return div().flex().child(box("a", 10, 10).mx(5)).child(box("b", 10, 10)); },
       {{"a", rect(5, 0, 10, 10)}, {"b", rect(20, 0, 10, 10)}}},
      {"content size of an auto row",
       {200, 100},
       [] {
         // Aligning to the start keeps the row from stretching to 200, so its size comes from its
         // content: 2 + 10 + 4 + 20 + 2 = 38 wide and 2 + 8 + 2 = 12 high.
         return div().flex_col().items_start().child(
             div().id("row").flex().gap(4).p(2).child(box("a", 10, 6)).child(box("b", 20, 8)));
       },
       {{"row", rect(0, 0, 38, 12)}, {"a", rect(2, 2, 10, 6)}, {"b", rect(16, 2, 20, 8)}}},
      {"absolute covers its parent with inset 0",
       {100, 100},
       [] {
         // Insets count from inside the border. A border of 2 moves the ring to 12, 12 and takes 4
         // off each dimension, giving 46 by 36.
         return div().p(10).child(div().id("p").relative().w(50).h(40).border(2, rgb(0)).child(
             div().id("ring").absolute().inset(0)));
       },
       {{"p", rect(10, 10, 50, 40)}, {"ring", rect(12, 12, 46, 36)}}},
      {"absolute placed from the right and bottom",
       {100, 100},
       [] { return div().child(div().id("a").absolute().right(10).bottom(5).size(20)); },
       {{"a", rect(70, 75, 20, 20)}}},
      {"absolute children leave the flow",
       {100, 20},
       [] { return div().flex().child(div().absolute().size(50)).child(box("a", 10, 10)); },
       {{"a", rect(0, 0, 10, 10)}}},
      {"compact button of the shared builders",
       {200, 100},
       [] {
         // The width is the icon and the padding on both sides, 9 + 13 + 9 = 31. The icon is
         // centred at (24 - 13) / 2 = 5.5, and layout keeps the half pixel.
         return div().flex().items_start().child(
             div()
                 .id("button")
                 .flex()
                 .items_center()
                 .gap(6)
                 .flex_none()
                 .h(24)
                 .px(9)
                 .rounded(7)
                 .child(svg("icon.svg").id("icon").size(13).flex_none()));
       },
       {{"button", rect(0, 0, 31, 24)}, {"icon", rect(9, 5.5, 13, 13)}}},
  };
}

class LayoutTest : public ::testing::Test {
 protected:
  // Qt needs an application object before fonts can be measured, even for trees in which only the
  // shared setup touches text.
  void SetUp() override { kit_test::ensure_qt_app(); }
  TextSystem text;
  TextStyle base;
};

TEST_F(LayoutTest, TreesGiveTheirRectangles) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    Element root = c.tree();
    layout_tree(root, c.viewport, text, base);
    // The root takes the whole viewport whatever its own style says, so the cases need not give it
    // a size.
    EXPECT_EQ(root.bounds(), (Rect{{0, 0}, c.viewport}));
    for (const auto& [id, expected] : c.expected) {
      const Element* e = root.find(ElementId(id));
      // Stops the test at a missing id, because the next line reads through the pointer.
      ASSERT_NE(e, nullptr) << id;
      EXPECT_EQ(e->bounds(), expected) << id;
    }
  }
}

TEST_F(LayoutTest, TextIsMeasuredWithTheUiFont) {
  TextStyle style = base;
  style.size = 12;
  style.line_height = px(17);
  // Without a width limit the text is measured as one unwrapped line.
  const float word = text.measure("Hello", style, std::nullopt).width;
  // A loose range, since the exact width depends on the font; the checks below use the measured
  // value instead of a fixed number.
  EXPECT_GT(word, 20);
  EXPECT_LT(word, 40);

  // A row of text: content width; a narrow fill box: wrapped lines.
  Element root = div()
                     .text_size(12)
                     .line_height(17)
                     .flex_col()
                     .items_start()
                     .child(div().id("label").child("Hello"))
                     .child(div().id("narrow").w(word + 2).child("Hello Hello Hello"))
                     .child(div().id("cut").w(20).truncate().child("Hello Hello"));
  // The narrow box is 2 wider than one word, so every "Hello" gets a line of its own and the
  // height is 3 × 17. The cut box is narrower than a single word but must stay one line high.
  layout_tree(root, {300, 200}, text, base);
  EXPECT_FLOAT_EQ(root.find("label")->bounds().size.width, word);
  EXPECT_FLOAT_EQ(root.find("label")->bounds().size.height, 17);
  EXPECT_FLOAT_EQ(root.find("narrow")->bounds().size.height, 3 * 17);
  EXPECT_FLOAT_EQ(root.find("cut")->bounds().size.height, 17) << "no wrapping when truncated";

  // Asks for the lines with the style that layout stored in the text element, so size and
  // truncation are those already resolved.
  const auto lines =
      text.lines("Hello Hello", root.find("cut")->child_elements()[0].layout.text, 20);
  ASSERT_EQ(lines.size(), 1u);
  // 0x2026 is the single ellipsis character, not three dots.
  EXPECT_TRUE(lines[0].text.endsWith(QChar(0x2026))) << lines[0].text.toStdString();
}

// Laid out for a window that shows only its top: which rows below (or, clipping, above) it are
// laid out as their box alone. Every row's own box is where a whole layout puts it.
TEST_F(LayoutTest, RowsOutOfViewAreLaidOutAsBoxes) {
  struct Case {
    std::string name;
    std::function<Element()> row;
    // True when something inside the row needs a position although the row itself is out of view.
    bool placed;  // its descendants are placed too
  };
  // The common row: no id, handler or shadow, so nothing about it needs more than its own box. The
  // cases add one thing at a time to it.
  auto plain = [] {
    return div()
        .flex()
        .items_center()
        .gap(8)
        .p(4)
        .child(div().size(20))
        .child(div().flex_1().flex_col().child(div().truncate().child("Title")).child("a line"));
  };
  // An id can be looked up, a handler may need its element's bounds, and a shadow paints beyond
  // its box, so these rows are placed in full. Clipped content can't leave its row, so even a
  // child placed 50 above the top leaves that row a plain box.
  const std::vector<Case> below = {
      {"an ordinary row", plain, false},
      {"a row holding an id", [&] { return plain().child(div().id("badge").size(8)); }, true},
      {"a row holding a handler",
       [&] {
         return plain().child(div().size(8).on_mouse_move([](const auto&, Window&, App&) {}));
       },
       true},
      {"a row whose child casts a shadow",
       [&] {
         return plain().child(div().size(8).shadow({{0, 0}, 4, 0, rgb(0)}));
       },
       true},
      {"a clipping row holding nothing the frame needs",
       [&] { return plain().overflow_hidden().child(div().absolute().top(-50).size(8)); }, false},
  };
  for (const auto& c : below) {
    // The first item is 50 high, so the tested row starts below the 40 that are visible.
    auto tree = [&] { return div().flex_col().child(div().h(50).child(plain())).child(c.row()); };
    // Two equal trees, because layout writes its results into the elements; the complete one gives
    // the expected boxes.
    Element whole = tree(), shown = tree();
    layout_tree(whole, {300, 40}, text, TextStyle{});
    const Rect visible{{0, 0}, {300, 40}};
    layout_tree(shown, {300, 40}, text, TextStyle{}, &visible);
    const Element& row = shown.child_elements()[1];
    EXPECT_EQ(row.layout.children_placed, c.placed) << c.name;
    // Skipping the inside must not change the row's own box, or scroll positions and the rows
    // after it would move.
    EXPECT_EQ(row.bounds(), whole.child_elements()[1].bounds()) << c.name;
    // The row in view sits one level deeper, inside the item that is 50 high, and must be placed
    // right down to its text.
    const Element& in_view = shown.child_elements()[0].child_elements()[0];
    EXPECT_TRUE(in_view.layout.children_placed) << c.name;
    EXPECT_EQ(in_view.child_elements()[1].bounds(),
              whole.child_elements()[0].child_elements()[0].child_elements()[1].bounds())
        << c.name << ": a row in view";
  }

  // Above the window only a clipping row is sure to keep its content out of view.
  for (const bool clipping : {false, true}) {
    auto tree = [&] {
      Element row = clipping ? plain().h(30).overflow_hidden() : plain().h(30);
      // The last block can't shrink below 100 and is held to the bottom of a column 40 high, so
      // its top lies at -60. The row before it ends there, entirely above the window.
      return div().flex_col().justify_end().child(std::move(row)).child(div().h(100).min_h(100));
    };
    Element shown = tree();
    const Rect visible{{0, 0}, {300, 40}};
    layout_tree(shown, {300, 40}, text, TextStyle{}, &visible);
    // Checks the setup first: if the row reached into view, the next check would say nothing about
    // rows above the window.
    ASSERT_LT(shown.child_elements()[0].bounds().bottom(), 0.f);
    // Content may hang out below a row that doesn't clip and so reach the window, which is why
    // that row must be placed in full.
    EXPECT_EQ(shown.child_elements()[0].layout.children_placed, !clipping) << clipping;
  }
}

TEST(StyleTest, CornerRadiiAreCutToHalfTheShorterSide) {
  // Half of the shorter side, 28, is 14, so an oversized radius gives a pill shape. A radius
  // already below the limit stays as it is, and an empty box leaves no radius at all.
  EXPECT_EQ(Corners::all(9999).clamped({100, 28}), Corners::all(14));
  EXPECT_EQ(Corners::all(8).clamped({100, 28}), Corners::all(8));
  EXPECT_EQ(Corners::all(5).clamped({0, 0}), Corners::all(0));
}

TEST(StyleTest, HslaConversionRoundTrips) {
  struct Row {
    Color rgb;
    Hsla hsla;
  };
  // Hue is a fraction of the full circle, not degrees, and the other parts also run from 0 to 1.
  // Red has lightness (1 + 0) / 2 = 0.5. Grey has no hue, and both hue and saturation must come
  // out as 0 instead of dividing by zero.
  const Row rows[] = {
      {rgb(0x4F8CFF), {0.6089015f, 1.0f, 0.654902f, 1}},
      {rgb(0x676D78), {0.6078431f, 0.07623318f, 0.4372549f, 1}},
      {rgb(0xFF0000), {0, 1, 0.5f, 1}},
      {rgba(0x808080, 0.5f), {0, 0, 0.5019608f, 0.5f}},
  };
  for (const auto& row : rows) {
    const Hsla h = to_hsla(row.rgb);
    // The floating-point parts are allowed a small error, while alpha is passed through and must
    // be equal.
    EXPECT_NEAR(h.h, row.hsla.h, 1e-5);
    EXPECT_NEAR(h.s, row.hsla.s, 1e-5);
    EXPECT_NEAR(h.l, row.hsla.l, 1e-5);
    EXPECT_EQ(h.a, row.hsla.a);
    // The way back is compared as 8-bit channels, where the small errors must have rounded away
    // completely.
    EXPECT_EQ(from_hsla(h).to_argb32(), row.rgb.to_argb32());
  }
}

}  // namespace
