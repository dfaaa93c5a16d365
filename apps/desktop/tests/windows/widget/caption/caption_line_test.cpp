// The caption line: the end of the text that fits beside the speaker's name, cut at a word with
// "…" in front, counted in Unicode scalar values; and the box's content.
#include "apps/desktop/src/windows/widget/caption/caption_line.h"

#include <gtest/gtest.h>

namespace orvix_desktop::widget {
namespace {

TEST(CutCaptionTextTest, KeepsTheEndFromAWholeWord) {
  // (420 - 32 - 74) / 6.6 = 47.6: 47 characters beside a 10-character name.
  const std::string sixty = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll";  // 59
  ASSERT_EQ(sixty.size(), 59u);
  // 60 characters: the first 14 go ("aaaa bbbb cccc"), then everything up to the first space.
  EXPECT_EQ(cut_caption_text(sixty + "m", 10, 420),
            "\u2026dddd eeee ffff gggg hhhh iiii jjjj kkkk llllm");
  // 61: the cut falls inside "dddd", whose rest goes too.
  EXPECT_EQ(cut_caption_text(sixty + "mn", 10, 420),
            "\u2026eeee ffff gggg hhhh iiii jjjj kkkk llllmn");
  struct Row {
    std::string text;
    std::size_t label;
    float width;
    std::string shown;
  };
  const std::vector<Row> rows = {
      {std::string(47, 'x'), 10, 420, std::string(47, 'x')},  // exactly M: whole
      {"short", 10, 420, "short"},
      // No space in the rest: the rest stays whole.
      {std::string(50, 'x'), 10, 420, "\u2026" + std::string(46, 'x')},
      // A narrow box still allows 8.
      {"one two three four", 20, 100, "\u2026four"},
      // Scalar values, not bytes: 47 two-byte letters fit.
      {[] {
         std::string s;
         for (int i = 0; i < 47; ++i) s += "\u00e9";
         return s;
       }(),
       10, 420,
       [] {
         std::string s;
         for (int i = 0; i < 47; ++i) s += "\u00e9";
         return s;
       }()},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(cut_caption_text(row.text, row.label, row.width), row.shown) << row.text;
  }
  EXPECT_EQ(scalar_count("h\u00e9llo \u2026"), 7u);
}

TEST(RenderCaptionLineTest, OffWaitingAndALine) {
  WidgetSummary s;
  EXPECT_FALSE(render_caption_line(s, 287));
  s.caption = {Caption::Kind::Waiting, {}, {}};
  auto waiting = render_caption_line(s, 287);
  ASSERT_TRUE(waiting);
  ASSERT_EQ(waiting->child_elements().size(), 1u);
  EXPECT_EQ(waiting->child_elements()[0].text(), "Listening\u2026");
  s.caption = {Caption::Kind::Line, "Ann", "hello there"};
  auto line = render_caption_line(s, 287);
  ASSERT_TRUE(line);
  ASSERT_EQ(line->child_elements().size(), 2u);
  EXPECT_EQ(line->child_elements()[0].text(), "Ann");
  EXPECT_EQ(line->child_elements()[1].text(), "hello there");
  EXPECT_EQ(line->style().width, kit::Length::px(287));
}

}  // namespace
}  // namespace orvix_desktop::widget
