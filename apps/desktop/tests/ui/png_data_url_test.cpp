// Room pictures from PNG data URLs: what is accepted, the limits, and the stored pixel order.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <string>

#include "apps/desktop/src/ui/png_data_url.h"
#include "platform/kit/testing/offscreen_app.h"

namespace orvix_desktop::ui {
namespace {

QByteArray png_of(int width, int height, QColor colour = QColor(255, 0, 0)) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "PNG"));
  return bytes;
}

std::string data_url(const QByteArray& bytes, std::string prefix = "data:image/png;base64,") {
  return prefix + bytes.toBase64().toStdString();
}

class PngDataUrl : public ::testing::Test {
 protected:
  void SetUp() override { kit::testing::ensure_offscreen_app(); }
};

TEST_F(PngDataUrl, DecodesWithinTheSizeLimits) {
  struct Row {
    int width, height;
    bool decodes;
  };
  for (const Row& row : {Row{1, 1, true}, Row{128, 128, true}, Row{129, 1, false},
                         Row{1, 129, false}, Row{4000, 1, false}}) {
    const auto image = png_data_url(data_url(png_of(row.width, row.height)));
    EXPECT_EQ(image.has_value(), row.decodes) << row.width << " x " << row.height;
    if (image) EXPECT_EQ(image->size(), QSize(row.width, row.height));
  }
}

TEST_F(PngDataUrl, RefusesOtherTextsWithoutDecoding) {
  const QByteArray png = png_of(2, 2);
  const std::string good = data_url(png);
  std::string unpadded = good;
  while (unpadded.back() == '=') unpadded.pop_back();
  QImage jpeg_image(2, 2, QImage::Format_RGB32);
  QByteArray jpeg;
  QBuffer jpeg_buffer(&jpeg);
  jpeg_buffer.open(QIODevice::WriteOnly);
  jpeg_image.save(&jpeg_buffer, "JPEG");

  const std::pair<std::string, const char*> refused[] = {
      {"data:image/png;base64,", "the prefix alone"},
      {"data:image/png;base64", "shorter than the prefix"},
      {data_url(png, "data:image/jpeg;base64,"), "another media type"},
      {data_url(png, "DATA:image/png;base64,"), "the prefix in other case"},
      {data_url(jpeg), "JPEG bytes behind a PNG prefix"},
      {data_url(png, "data:image/png;base64, "), "a blank inside"},
      {unpadded.size() % 4 ? unpadded : good + "A", "a length that is not whole groups"},
      {"data:image/png;base64,iVBO-w0K", "a character outside the alphabet"},
      {"data:image/png;base64,AAAAAAAA", "bytes that are no image"},
  };
  for (const auto& [text, why] : refused) EXPECT_FALSE(png_data_url(text)) << why;
}

TEST_F(PngDataUrl, LengthLimitIsCheckedBeforeDecoding) {
  // A valid picture followed by enough valid base64 to reach the limit; PNG decoders ignore bytes
  // after the end chunk, so only the length decides.
  const QByteArray png = png_of(8, 8);
  // 67,482 bytes encode to 89,976 characters: with the prefix, 89,998, the longest whole-group
  // text within the limit.
  QByteArray padded = png + QByteArray(67'482 - png.size(), '\0');
  const std::string at_limit = data_url(padded);
  ASSERT_LE(at_limit.size(), kMaxPngDataUrlLength);
  ASSERT_GT(at_limit.size(), kMaxPngDataUrlLength - 4);
  EXPECT_TRUE(png_data_url(at_limit)) << at_limit.size() << " characters";
  EXPECT_FALSE(png_data_url(data_url(padded + QByteArray(4, '\0'))));
}

TEST_F(PngDataUrl, PixelsAreStoredBlueGreenRedAlpha) {
  const auto image = png_data_url(data_url(png_of(1, 1, QColor(255, 0, 0))));
  ASSERT_TRUE(image);
  const auto* bytes = image->constBits();
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 255);
  EXPECT_EQ(bytes[3], 255);
  EXPECT_NE(png_data_url(data_url(png_of(1, 1)))->cacheKey(), image->cacheKey())
      << "each decode is a new image";
}

TEST_F(PngDataUrl, LeavesTheImageLimitOfTheRestOfTheProgramAlone) {
  // The decoders' memory limit is the process's: a room picture's small bound must not become
  // every later image's (a 1024 x 1024 picture needs 4 MiB).
  const int before = QImageReader::allocationLimit();
  ASSERT_TRUE(png_data_url(data_url(png_of(128, 128))));
  EXPECT_EQ(QImageReader::allocationLimit(), before);
  EXPECT_FALSE(QImage::fromData(png_of(1024, 1024)).isNull());
}

}  // namespace
}  // namespace orvix_desktop::ui
