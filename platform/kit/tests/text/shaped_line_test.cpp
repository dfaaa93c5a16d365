// Shaped lines: x of a byte index, closest index for an x, multi-byte text.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/kit/text/shaped_line.h"
#include "platform/kit/tests/qt_app.h"
#include "platform/kit/text/text_system.h"

namespace {

using namespace kit;

// Each test gets a fresh fixture, so a change to `style` does not carry over to the next one.
class ShapedLineTest : public ::testing::Test {
 protected:
  void SetUp() override { kit_test::ensure_qt_app(); }
  TextSystem text;
  TextStyle style;
};

TEST_F(ShapedLineTest, OneByteLineSnapsToTheNearerEnd) {
  const ShapedLine line = shape_line(text, "W", style);
  const float w = line.width();
  ASSERT_GT(w, 5);
  EXPECT_EQ(line.x_for_index(0), 0);
  EXPECT_EQ(line.x_for_index(1), w);
  struct Row {
    float x;
    std::size_t index;
  };
  // The switch comes between 0.4 and 0.6 of the glyph's width, and an x beyond either end is held
  // to that end.
  for (const Row& row :
       {Row{-3, 0}, Row{0, 0}, Row{w * 0.4f, 0}, Row{w * 0.6f, 1}, Row{w + 9, 1}}) {
    EXPECT_EQ(line.closest_index_for_x(row.x), row.index) << row.x;
  }
}

TEST_F(ShapedLineTest, IndicesAreUtf8BytesOnGlyphBoundaries) {
  // "aé😀b": a = 1 byte, é = 2 bytes, 😀 = 4 bytes (two UTF-16 units), b = 1 byte.
  const std::string s =
      "a\xC3\xA9\xF0\x9F\x98\x80"
      "b";
  const ShapedLine line = shape_line(text, s, style);
  const float after_a = line.x_for_index(1);
  const float after_e = line.x_for_index(3);
  const float after_emoji = line.x_for_index(7);
  EXPECT_GT(after_a, 0);
  EXPECT_GT(after_e, after_a);
  EXPECT_GT(after_emoji, after_e);
  EXPECT_EQ(line.x_for_index(2), after_e) << "inside é: the next boundary";
  EXPECT_EQ(line.x_for_index(5), after_emoji) << "inside the emoji: the next boundary";
  EXPECT_EQ(line.x_for_index(8), line.width());
  // A small step to either side of a boundary must return to it, not to a byte inside the emoji (4
  // to 6).
  EXPECT_EQ(line.closest_index_for_x(after_e + 0.1f), 3u);
  EXPECT_EQ(line.closest_index_for_x(after_emoji - 0.1f), 7u);
}

TEST_F(ShapedLineTest, BytesThatAreNotUtf8StayInsideTheLine) {
  for (const std::string s : {std::string("\xF0\x80\x80\x80zz"), std::string("a\xFF\xFE\xC0\x80b"),
                              std::string("\xE2\x82"), std::string("\x80\x80\x80\x80")}) {
    const ShapedLine line = shape_line(text, s, style);
    // Malformed bytes need not match decoded characters one to one. The walk to 4 past the end
    // therefore checks that the index never goes back and never exceeds the byte count.
    std::size_t last = 0;
    for (float x = 0; x <= line.width() + 4; x += 0.5f) {
      const std::size_t i = line.closest_index_for_x(x);
      EXPECT_GE(i, last);
      EXPECT_LE(i, s.size());
      last = i;
    }
    EXPECT_EQ(line.x_for_index(s.size()), line.width());
  }
}

TEST_F(ShapedLineTest, RunsPaintTheirColours) {
  style.size = 20;
  // Each run covers one byte, so one H each. The letters are the same, so any clear surplus of
  // blue comes from the underline.
  const TextRun runs[] = {{1, rgb(0xFF0000), false}, {1, rgb(0x0000FF), true}};
  const ShapedLine line = shape_line(text, "HH", style, runs);
  QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
  // 3780 dots per metre is 96 dpi (3780 * 0.0254 = 96.01), set here so that the text size does not
  // depend on the image's default resolution.
  image.setDotsPerMeterX(3780);
  image.setDotsPerMeterY(3780);
  image.fill(Qt::white);
  QPainter painter(&image);
  line.paint(painter, {0, 0}, 40);
  painter.end();
  int red = 0, blue = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 60; ++x) {
      const QColor c = image.pixelColor(x, y);
      // The white background is also above 200 in red and blue, so the opposite channel must be
      // low for a pixel to count as ink.
      if (c.red() > 200 && c.blue() < 80) ++red;
      if (c.blue() > 200 && c.red() < 80) ++blue;
    }
  }
  EXPECT_GT(red, 10);
  EXPECT_GT(blue, red) << "the second run is underlined too";
}

}  // namespace
