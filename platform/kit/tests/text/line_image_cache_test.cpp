// Line images: least recently used ones go once their pixels pass the budget, whether held
// directly or through the text system painting a changing line.

#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <string>

#include "platform/kit/tests/qt_app.h"
#include "platform/kit/text/line_image_cache.h"
#include "platform/kit/text/text_system.h"

namespace {

using namespace kit;

QImage filled(int width, unsigned rgb) {
  QImage image(width, 10, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor::fromRgb(rgb));
  return image;
}

TEST(LineImageCacheTest, DropsTheLeastRecentlyUsedOncePastTheBudget) {
  const auto bytes = static_cast<std::size_t>(filled(10, 0).sizeInBytes());
  LineImageCache cache(3 * bytes);
  cache.add("a", filled(10, 0xff0000));
  cache.add("b", filled(10, 0x00ff00));
  cache.add("c", filled(10, 0x0000ff));
  ASSERT_NE(cache.find("a"), nullptr);  // now used after b and c
  cache.add("d", filled(10, 0xffffff));

  EXPECT_EQ(cache.find("b"), nullptr);
  for (const char* kept : {"a", "c", "d"}) EXPECT_NE(cache.find(kept), nullptr) << kept;
  EXPECT_EQ(cache.find("a")->pixel(0, 0), QColor(0xff0000).rgba());
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.bytes(), 3 * bytes);
}

TEST(LineImageCacheTest, TheNewestStaysWhateverItsSize) {
  const auto bytes = static_cast<std::size_t>(filled(10, 0).sizeInBytes());
  LineImageCache cache(3 * bytes);
  cache.add("a", filled(10, 0));
  const QImage& wide = cache.add("wide", filled(100, 0x123456));
  EXPECT_EQ(wide.width(), 100);
  EXPECT_EQ(cache.find("a"), nullptr);
  ASSERT_NE(cache.find("wide"), nullptr);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.bytes(), static_cast<std::size_t>(wide.sizeInBytes()));
}

// A call's running time painted every second for hours beside a label painted every frame:
// the images stay within the budget and the label is drawn once.
TEST(LineImageCacheTest, AClockPaintedForHoursStaysWithinTheBudget) {
  kit_test::ensure_qt_app();
  TextSystem text;
  TextStyle style;
  const double dpr = 2;
  const qint64 label = text.line_image("Leave", style, 0xff000000, dpr).cacheKey();
  for (int second = 0; second < 3 * 3600; second += 2) {
    char clock[16];
    std::snprintf(clock, sizeof clock, "%d:%02d:%02d", second / 3600, second / 60 % 60,
                  second % 60);
    const QImage& image = text.line_image(QString::fromLatin1(clock), style, 0xff000000, dpr);
    ASSERT_EQ(image.devicePixelRatio(), dpr);
    ASSERT_EQ(text.line_image("Leave", style, 0xff000000, dpr).cacheKey(), label) << clock;
  }
  EXPECT_LE(text.line_image_bytes(), kLineImageBudget);
  EXPECT_GT(text.line_image_bytes(), kLineImageBudget / 2);
}

}  // namespace
