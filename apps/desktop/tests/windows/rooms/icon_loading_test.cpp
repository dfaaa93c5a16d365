#include "apps/desktop/src/windows/rooms/icon_loading.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/desktop/src/windows/rooms/icon_fit.h"
#include "apps/desktop/tests/support/qt_app.h"

namespace orvix_desktop::rooms {
namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

// ---- fixtures, made at test time

std::uint32_t crc32(std::string_view data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : data) {
    crc ^= static_cast<std::uint8_t>(ch);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put_u32(Bytes& out, std::uint32_t v) {
  for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void put_chunk(Bytes& out, std::string_view type, std::string_view data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type) + std::string(data);
  out += body;
  put_u32(out, crc32(body));
}

// A PNG that is only a header: it claims width x height but holds no pixels (a decompression
// bomb's first bytes, as far as the limits are concerned).
Bytes png_header_only(std::uint32_t width, std::uint32_t height, int bit_depth = 8) {
  Bytes png = "\x89PNG\r\n\x1a\n";
  Bytes ihdr;
  put_u32(ihdr, width);
  put_u32(ihdr, height);
  ihdr += static_cast<char>(bit_depth);
  ihdr += '\x06';  // RGBA
  ihdr += Bytes(3, '\0');
  put_chunk(png, "IHDR", ihdr);
  put_chunk(png, "IDAT", Bytes("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));  // nothing inside
  put_chunk(png, "IEND", "");
  return png;
}

QImage pattern(int w, int h) {
  QImage image(w, h, QImage::Format_RGBA8888);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      image.setPixelColor(x, y, QColor((x * 37 + y * 11) % 256, (x * 5) % 256, (y * 7) % 256));
    }
  }
  return image;
}

Bytes encoded(const QImage& image, const char* format, int quality = -1) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (quality >= 0) writer.setQuality(quality);
  EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
  return Bytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A JPEG whose EXIF data says its pixels are to be turned by `exif` (1 to 8).
Bytes jpeg_with_orientation(const QImage& image, std::uint16_t exif) {
  const Bytes plain = encoded(image, "jpeg", 95);
  Bytes tiff("II*\0\x08\0\0\0", 8);
  tiff += Bytes("\x01\0", 2);                    // one entry
  tiff += Bytes("\x12\x01\x03\0\x01\0\0\0", 8);  // Orientation, SHORT, count 1
  tiff += static_cast<char>(exif);
  tiff += Bytes(3, '\0');
  tiff += Bytes(4, '\0');  // no next directory
  const Bytes payload = Bytes("Exif\0\0", 6) + tiff;
  const std::size_t length = payload.size() + 2;
  Bytes app1 = "\xFF\xE1";
  app1 += static_cast<char>(length >> 8);
  app1 += static_cast<char>(length & 0xFF);
  app1 += payload;
  return plain.substr(0, 2) + app1 + plain.substr(2);
}

class IconLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_test::ensure_qt_app();
    dir_ = fs::temp_directory_path() / ("orvix-icons-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const Bytes& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  fs::path dir_;
};

std::string error_of(const std::expected<IconImage, std::string>& loaded) {
  return loaded ? std::string("(loaded)") : loaded.error();
}

TEST_F(IconLoading, FormatsAreKnownByTheirBytesAndNamesByTheirExtension) {
  const QImage small = pattern(80, 30);
  struct Case {
    std::string name;
    Bytes bytes;
    std::uint32_t width;  // 0: refused with kChooseIconFormatText
  };
  const std::vector<Case> cases = {
      {"plain.png", encoded(small, "png"), 80},
      {"UPPER.JPEG", encoded(small, "jpeg"), 80},
      {"jpeg-named.png", encoded(small, "jpeg"), 80},
      {"picture.webp", encoded(small, "webp"), 80},
      {"gif-named.png", Bytes("GIF89a\x01\0\x01\0\x80\0\0", 13) + Bytes(40, 0), 0},
      {"bmp-named.png", encoded(small, "bmp"), 0},
      {"empty.png", "", 0},
      {"photo.jpe", encoded(small, "jpeg"), 0},
      {"no-extension", encoded(small, "png"), 0},
      {".png", encoded(small, "png"), 0},
  };
  for (const Case& c : cases) {
    const auto loaded = load_room_icon(write(c.name, c.bytes));
    if (c.width == 0) {
      EXPECT_EQ(error_of(loaded), kChooseIconFormatText) << c.name;
    } else {
      ASSERT_TRUE(loaded) << c.name << ": " << loaded.error();
      EXPECT_EQ(loaded->width, 80u) << c.name;
      EXPECT_EQ(loaded->height, 30u) << c.name;
      EXPECT_EQ(loaded->rgba.size(), 80u * 30 * 4) << c.name;
      EXPECT_EQ(loaded->display.size(), QSize(80, 30)) << c.name;
    }
  }
  // The name is judged before the file is touched: a missing file with a wrong name says so.
  EXPECT_EQ(error_of(load_room_icon(dir_ / "missing.gif")), kChooseIconFormatText);
  EXPECT_EQ(error_of(load_room_icon(dir_ / "missing.png")), "No such file or directory");
}

TEST_F(IconLoading, OnlyRegularFilesAreRead) {
  fs::create_directories(dir_ / "folder.png");
  EXPECT_EQ(error_of(load_room_icon(dir_ / "folder.png")), kIconNotAFileText);
  const fs::path fifo = dir_ / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(error_of(load_room_icon(fifo)), kIconNotAFileText);  // and does not hang
}

TEST_F(IconLoading, TheFileSizeLimitHoldsToTheByte) {
  Bytes png = encoded(pattern(40, 40), "png");
  png.resize(kMaxIconFileBytes, '\0');  // trailing bytes after the image end are ignored
  const auto at_limit = load_room_icon(write("at-limit.png", png));
  ASSERT_TRUE(at_limit) << at_limit.error();
  EXPECT_EQ(at_limit->width, 40u);
  png.push_back('\0');
  EXPECT_EQ(error_of(load_room_icon(write("over.png", png))), kIconFileTooLargeText);
}

TEST_F(IconLoading, SizeLimitsAreCheckedBeforeAnyPixelIsDecoded) {
  // Exactly 24 megapixels passes the count and fails only later, in the decoder (no pixels).
  const std::string exact =
      error_of(load_room_icon(write("exact.png", png_header_only(6000, 4000))));
  EXPECT_NE(exact, kIconTooManyPixelsText);
  EXPECT_NE(exact, "(loaded)");
  EXPECT_EQ(error_of(load_room_icon(write("over.png", png_header_only(6001, 4000)))),
            kIconTooManyPixelsText);
  // A side past the decoder's limit is the decoder's refusal, not the pixel count's.
  const std::string wide = error_of(load_room_icon(write("wide.png", png_header_only(9000, 100))));
  EXPECT_NE(wide, kIconTooManyPixelsText);
  EXPECT_NE(wide, "(loaded)");
  EXPECT_NE(wide.find("8192"), std::string::npos) << wide;
  // A bomb: a few dozen bytes claiming 30000 x 30000.
  EXPECT_NE(error_of(load_room_icon(write("bomb.png", png_header_only(30000, 30000)))), "(loaded)");
  EXPECT_EQ(error_of(load_room_icon(write("bomb2.png", png_header_only(8000, 8000)))),
            kIconTooManyPixelsText);
  // 16-bit RGBA at 4000 x 3500: under 24 megapixels, but 112,000,000 decoded bytes.
  const std::string deep =
      error_of(load_room_icon(write("deep.png", png_header_only(4000, 3500, 16))));
  EXPECT_NE(deep.find("96 MiB"), std::string::npos) << deep;
}

TEST_F(IconLoading, ADamagedFileGivesTheDecodersError) {
  const Bytes png = encoded(pattern(300, 300), "png");
  const std::string cut = error_of(load_room_icon(write("cut.png", png.substr(0, png.size() / 2))));
  EXPECT_NE(cut, "(loaded)");
  EXPECT_FALSE(cut.empty());
}

TEST_F(IconLoading, LeavesTheImageLimitOfTheRestOfTheProgramAlone) {
  // The decoders' memory limit is the process's: an icon's budget must not become every later
  // image's.
  const int before = QImageReader::allocationLimit();
  ASSERT_TRUE(load_room_icon(write("small.png", encoded(pattern(16, 16), "png"))));
  EXPECT_EQ(QImageReader::allocationLimit(), before);
}

TEST_F(IconLoading, AnExifQuarterTurnComesOutUpright) {
  // Red in the stored top-left corner; turned a quarter clockwise it is at the top right.
  QImage stored(60, 40, QImage::Format_RGB32);
  stored.fill(Qt::white);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) stored.setPixelColor(x, y, Qt::red);
  }
  const auto loaded = load_room_icon(write("turned.jpg", jpeg_with_orientation(stored, 6)));
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_EQ(loaded->width, 40u);
  ASSERT_EQ(loaded->height, 60u);
  const auto at = [&](std::uint32_t x, std::uint32_t y) {
    return loaded->rgba[(static_cast<std::size_t>(y) * loaded->width + x) * 4];
  };
  EXPECT_GT(at(35, 4), 200);  // red
  EXPECT_GT(at(4, 4), 200);   // white
  EXPECT_EQ(loaded->rgba[(static_cast<std::size_t>(4) * 40 + 35) * 4 + 1] < 80, true);
  EXPECT_EQ(loaded->rgba[(static_cast<std::size_t>(4) * 40 + 4) * 4 + 1] > 200, true);
}

TEST(IconFit, LargeImagesShrinkToFitAndKeepTheirShape) {
  struct Case {
    std::uint32_t w, h, fw, fh;
  };
  for (const Case c :
       {Case{1024, 1024, 1024, 1024}, Case{800, 300, 800, 300}, Case{4000, 3000, 1024, 768},
        Case{3000, 1, 1024, 1}, Case{1025, 10, 1024, 10}, Case{1, 5000, 1, 1024}}) {
    EXPECT_EQ(fitted_icon_size(c.w, c.h), std::pair(c.fw, c.fh)) << c.w << " x " << c.h;
  }
  // 2048 x 1 of alternating black and white: each pair averages to 128 (halves round up), and
  // row padding in the source is skipped.
  const std::size_t stride = 2048 * 4 + 12;
  std::vector<std::uint8_t> rows(stride, 0xEE);
  for (std::size_t x = 0; x < 2048; ++x) {
    const std::uint8_t v = x % 2 ? 255 : 0;
    for (int c = 0; c < 3; ++c) rows[x * 4 + c] = v;
    rows[x * 4 + 3] = 255;
  }
  const RgbaPixels shrunk = shrink_icon_pixels(rows, stride, 2048, 1);
  ASSERT_EQ(shrunk.width, 1024u);
  ASSERT_EQ(shrunk.height, 1u);
  for (std::size_t x : {0u, 511u, 1023u}) {
    EXPECT_EQ(shrunk.rgba[x * 4], 128);
    EXPECT_EQ(shrunk.rgba[x * 4 + 3], 255);
  }
}

TEST(IconFit, EveryOrientationTurnsThePixelsUpright) {
  // A 3 x 2 image whose pixels are numbered 0..5 row by row (in the red channel).
  RgbaPixels source{{}, 3, 2};
  for (std::uint8_t i = 0; i < 6; ++i) source.rgba.insert(source.rgba.end(), {i, 0, 0, 255});
  struct Case {
    IconOrientation orientation;
    std::uint32_t w;
    std::vector<std::uint8_t> order;  // red values row by row after turning
  };
  const std::vector<Case> cases = {
      {IconOrientation::Upright, 3, {0, 1, 2, 3, 4, 5}},
      {IconOrientation::Rotate90, 2, {3, 0, 4, 1, 5, 2}},
      {IconOrientation::Rotate180, 3, {5, 4, 3, 2, 1, 0}},
      {IconOrientation::Rotate270, 2, {2, 5, 1, 4, 0, 3}},
      {IconOrientation::MirrorLeftRight, 3, {2, 1, 0, 5, 4, 3}},
      {IconOrientation::MirrorTopBottom, 3, {3, 4, 5, 0, 1, 2}},
      {IconOrientation::Rotate90Mirror, 2, {0, 3, 1, 4, 2, 5}},
      {IconOrientation::Rotate270Mirror, 2, {5, 2, 4, 1, 3, 0}},
  };
  for (const Case& c : cases) {
    const RgbaPixels turned = orient_icon_pixels(source, c.orientation);
    EXPECT_EQ(turned.width, c.w);
    EXPECT_EQ(turned.height, 6 / c.w);
    std::vector<std::uint8_t> order;
    for (std::size_t i = 0; i < 6; ++i) order.push_back(turned.rgba[i * 4]);
    EXPECT_EQ(order, c.order) << static_cast<int>(c.orientation);
  }
}

}  // namespace
}  // namespace orvix_desktop::rooms
