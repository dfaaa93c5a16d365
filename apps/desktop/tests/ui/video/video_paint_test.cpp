// Placing a video picture in its box: the five fits, the corner radius a small box allows, the
// painted pixels of a frame whose sink has gone, and a picture at the painted size laid pixel for
// pixel, its round corners and edges as one antialiased fill leaves them.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "apps/desktop/src/ui/video/video_paint.h"

namespace orvix_desktop::video {
namespace {

// A w×h picture whose pixels tell where they lie: blue holds the column, green the row (both
// below 256), red is `red` everywhere.
std::shared_ptr<VideoImage> coded_picture(std::uint32_t w, std::uint32_t h, std::uint8_t red) {
  auto image = std::make_shared<VideoImage>();
  image->width = w;
  image->height = h;
  image->pixels.resize(std::size_t{w} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &image->pixels[(std::size_t{y} * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = red;
      p[3] = 255;
    }
  }
  return image;
}

// What a row of a tile at `scale` in `box` is traced as.
std::string row_name(double scale, const kit::Rect& box) {
  return (testing::Message() << "scale " << scale << " box at " << box.origin.x << ","
                             << box.origin.y)
      .GetString();
}

// A row's picture: coded_picture() at the size a tile in `box` paints at `scale`, in device
// pixels rounded up (as its sink delivers it).
std::shared_ptr<VideoImage> painted_size_picture(const kit::Rect& box, double scale,
                                                 std::uint8_t red) {
  const auto w = static_cast<std::uint32_t>(std::ceil(box.size.width * scale));
  const auto h = static_cast<std::uint32_t>(std::ceil(box.size.height * scale));
  EXPECT_LT(w, 256u) << "a column past 255 cannot be told from another";
  return coded_picture(w, h, red);
}

TEST(VideoPaint, FitsPlaceThePictureCentred) {
  const kit::Rect box{{10, 20}, {200, 100}};
  struct Row {
    ImageFit fit;
    kit::Size image;
    kit::Rect expected;
  };
  const Row rows[] = {
      {ImageFit::Fill, {64, 64}, box},
      {ImageFit::Contain, {160, 90}, {{21.11111f, 20}, {177.77778f, 100}}},
      {ImageFit::Cover, {160, 90}, {{10, 13.75f}, {200, 112.5f}}},
      {ImageFit::ScaleDown, {50, 20}, {{85, 60}, {50, 20}}},
      {ImageFit::ScaleDown, {400, 100}, {{10, 45}, {200, 50}}},
      {ImageFit::None, {300, 50}, {{-40, 45}, {300, 50}}},
  };
  for (const Row& row : rows) {
    const kit::Rect r = fitted_rect(row.image, box, row.fit);
    SCOPED_TRACE(static_cast<int>(row.fit));
    EXPECT_NEAR(r.origin.x, row.expected.origin.x, 0.01);
    EXPECT_NEAR(r.origin.y, row.expected.origin.y, 0.01);
    EXPECT_NEAR(r.size.width, row.expected.size.width, 0.01);
    EXPECT_NEAR(r.size.height, row.expected.size.height, 0.01);
  }
}

TEST(VideoPaint, RadiusIsCutToHalfTheShorterSide) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(clamped_radius(14, {{0, 0}, {300, 20}}), 10) << "a tile 20 px high";
  EXPECT_EQ(clamped_radius(14, {{0, 0}, {300, 200}}), 14);
  EXPECT_EQ(clamped_radius(66, {{0, 0}, {132, 132}}), 66);
  EXPECT_EQ(clamped_radius(14, {{0, 0}, {nan, 20}}), 10) << "a side that is not a number";
}

TEST(VideoPaint, PaintsTheFrameInsideItsRoundedBox) {
  auto image = std::make_shared<video::VideoImage>();
  image->width = 4;
  image->height = 4;
  image->pixels.assign(4 * 4 * 4, 0);
  for (std::size_t i = 0; i < image->pixels.size(); i += 4) {
    image->pixels[i + 2] = 255;  // red, stored B, G, R, A
    image->pixels[i + 3] = 255;
  }
  QImage canvas(40, 40, QImage::Format_ARGB32);
  canvas.fill(Qt::black);
  {
    QPainter painter(&canvas);
    paint_video_frame(painter, {.image = image}, {{0, 0}, {40, 40}}, ImageFit::Cover, 14);
    paint_video_frame(painter, {}, {{0, 0}, {40, 40}}, ImageFit::Cover, 14);  // no image: nothing
  }
  EXPECT_EQ(canvas.pixelColor(20, 20), QColor(255, 0, 0));
  EXPECT_EQ(canvas.pixelColor(0, 0), QColor(0, 0, 0)) << "outside the round corner";

  // Letterboxed, the picture keeps its square corners away from the box's round ones.
  canvas.fill(Qt::black);
  {
    QPainter painter(&canvas);
    paint_video_frame(painter, {.image = image}, {{0, 0}, {40, 20}}, ImageFit::Contain, 6);
  }
  EXPECT_EQ(canvas.pixelColor(11, 1), QColor(255, 0, 0)) << "the picture's own corner";
  EXPECT_EQ(canvas.pixelColor(5, 10), QColor(0, 0, 0)) << "beside the picture";
}

// A picture at the size a tile paints (in device pixels, rounded up, as its sink delivers it)
// is painted pixel for pixel: along the tile's middle row and column each device pixel shows
// the picture's next pixel, the picture is centred within a pixel, and every pixel the box
// covers shows the picture (no background, no picture wrapped round from its other side). A
// box at a fraction of a pixel touches one pixel more than such a picture has; it is covered
// all the same.
TEST(VideoPaint, PictureOfThePaintedSizeIsLaidPixelForPixel) {
  struct Row {
    double scale;
    kit::Rect box;
    bool pixel_for_pixel;
  };
  const Row rows[] = {
      {1.0, {{20, 10}, {160, 90}}, true},
      {1.0, {{20.25f, 10.5f}, {159.5f, 89.5f}}, true},
      {1.25, {{10.4f, 7.2f}, {151, 85}}, true},
      {1.5, {{2, 5}, {101.3f, 57}}, true},
      {2.0, {{5.5f, 3.25f}, {100, 56.25f}}, true},
      {1.0, {{20.5f, 10}, {160, 90}}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row_name(row.scale, row.box));
    const auto image = painted_size_picture(row.box, row.scale, 0x80);  // red: not the background
    const std::uint32_t w = image->width;
    const std::uint32_t h = image->height;
    const double left = row.box.origin.x * row.scale;
    const double top = row.box.origin.y * row.scale;
    const double right = (row.box.origin.x + row.box.size.width) * row.scale;
    const double bottom = (row.box.origin.y + row.box.size.height) * row.scale;
    QImage canvas(static_cast<int>(right) + 8, static_cast<int>(bottom) + 8,
                  QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
      QPainter painter(&canvas);
      painter.scale(row.scale, row.scale);
      paint_video_frame(painter, {.image = image}, row.box, ImageFit::Cover, 4);
    }
    // Device pixels the box covers whole, away from its round corners.
    const int x0 = static_cast<int>(std::ceil(left));
    const int x1 = static_cast<int>(std::floor(right)) - 1;
    const int y0 = static_cast<int>(std::ceil(top));
    const int y1 = static_cast<int>(std::floor(bottom)) - 1;
    const int corner = static_cast<int>(std::ceil(4 * row.scale));
    int uncovered = 0;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const bool in_corner = (x < x0 + corner || x > x1 - corner) &&
                               (y < y0 + corner || y > y1 - corner);
        if (!in_corner && qRed(canvas.pixel(x, y)) != 0x80) ++uncovered;
      }
    }
    EXPECT_EQ(uncovered, 0);
    const int mid_x = (x0 + x1) / 2;
    const int mid_y = (y0 + y1) / 2;
    if (row.pixel_for_pixel) {
      int skipped = 0;
      for (int x = x0; x < x1; ++x) {
        skipped += qBlue(canvas.pixel(x + 1, mid_y)) != qBlue(canvas.pixel(x, mid_y)) + 1;
      }
      for (int y = y0; y < y1; ++y) {
        skipped += qGreen(canvas.pixel(mid_x, y + 1)) != qGreen(canvas.pixel(mid_x, y)) + 1;
      }
      EXPECT_EQ(skipped, 0) << "device pixels not one picture pixel apart";
    }
    // The picture's middle lies within a pixel of the box's.
    const double centre_x = (left + right) / 2;
    const double centre_y = (top + bottom) / 2;
    const int cx = static_cast<int>(centre_x);
    const int cy = static_cast<int>(centre_y);
    EXPECT_NEAR(cx - qBlue(canvas.pixel(cx, cy)) + w / 2.0, centre_x, 1.0);
    EXPECT_NEAR(cy - qGreen(canvas.pixel(cx, cy)) + h / 2.0, centre_y, 1.0);
  }
}

// The pixels a rounded box covers whole: the rows and the columns between its corners, only
// pixels inside the box's edges, none where the corners leave no straight side.
TEST(VideoPaint, WholePixelsOfARoundedBox) {
  struct Row {
    QRectF box;
    double rx, ry;
    QRect rows, columns;
  };
  const Row rows[] = {
      {{0, 0, 10, 10}, 2, 2, {0, 2, 10, 6}, {2, 0, 6, 10}},
      {{0.5, 0.5, 10, 10}, 2, 2, {1, 3, 9, 5}, {3, 1, 5, 9}},
      {{4, 2, 20, 8}, 2.5, 3.75, {4, 6, 20, 0}, {7, 2, 14, 8}},
      {{0, 0, 3, 3}, 1.5, 1.5, {0, 2, 3, 0}, {2, 0, 0, 3}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "box at " << row.box.x() << "," << row.box.y());
    const WholePixels whole = whole_pixels(row.box, row.rx, row.ry);
    EXPECT_EQ(whole.rows, row.rows);
    EXPECT_EQ(whole.columns, row.columns);
  }
}

// A picture laid pixel for pixel in a rounded box leaves every pixel as one antialiased fill of
// the box with it does: inside, at the straight edges a fraction of a pixel off the grid, and in
// the corners, over a background that shows through them.
TEST(VideoPaint, RoundedBoxOfAPictureLaidPixelForPixelMatchesOneFill) {
  struct Row {
    double scale;
    kit::Rect box;
    float radius;
    QImage::Format format;
  };
  const Row rows[] = {
      {1.0, {{20, 10}, {160, 90}}, 14, QImage::Format_RGB32},
      {1.0, {{20.25f, 10.5f}, {159.5f, 89.5f}}, 14, QImage::Format_RGB32},
      {1.25, {{10.4f, 7.2f}, {151, 85}}, 10, QImage::Format_ARGB32_Premultiplied},
      {1.5, {{2, 5}, {101.3f, 57}}, 28.5f, QImage::Format_RGB32},
      {2.0, {{5.5f, 3.25f}, {100, 56.25f}}, 6, QImage::Format_ARGB32_Premultiplied},
      {1.0, {{3, 3}, {40, 12}}, 6, QImage::Format_RGB32},  // corners meet: no straight side
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row_name(row.scale, row.box));
    const auto image = painted_size_picture(row.box, row.scale, 0xF0);
    const std::uint32_t w = image->width;
    const std::uint32_t h = image->height;
    const int side_w = static_cast<int>((row.box.origin.x + row.box.size.width) * row.scale) + 8;
    const int side_h = static_cast<int>((row.box.origin.y + row.box.size.height) * row.scale) + 8;
    const auto background = [&] {
      QImage canvas(side_w, side_h, row.format);
      for (int y = 0; y < side_h; ++y) {
        for (int x = 0; x < side_w; ++x) canvas.setPixel(x, y, qRgb(x * 5, 0x30, y * 3));
      }
      return canvas;
    };
    QImage painted = background();
    {
      QPainter painter(&painted);
      painter.scale(row.scale, row.scale);
      paint_video_frame(painter, {.image = image}, row.box, ImageFit::Cover, row.radius);
    }
    // Where the picture's first pixel landed, read from a pixel in the box's middle.
    const int cx = static_cast<int>((row.box.origin.x + row.box.size.width / 2) * row.scale);
    const int cy = static_cast<int>((row.box.origin.y + row.box.size.height / 2) * row.scale);
    const int origin_x = cx - qBlue(painted.pixel(cx, cy));
    const int origin_y = cy - qGreen(painted.pixel(cx, cy));
    QImage expected = background();
    {
      const QImage pixels(image->pixels.data(), static_cast<int>(w), static_cast<int>(h),
                          static_cast<qsizetype>(w) * 4, QImage::Format_RGB32);
      QPainter painter(&expected);
      painter.scale(row.scale, row.scale);
      QBrush brush(pixels);
      brush.setTransform(QTransform::fromTranslate(origin_x / row.scale, origin_y / row.scale)
                             .scale(1 / row.scale, 1 / row.scale));
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(brush);
      const QRectF box(row.box.origin.x, row.box.origin.y, row.box.size.width,
                       row.box.size.height);
      const float r = clamped_radius(row.radius, row.box);
      painter.drawRoundedRect(box, r, r);
    }
    const QImage under = background();
    int different = 0, partial = 0;
    for (int y = 0; y < side_h; ++y) {
      for (int x = 0; x < side_w; ++x) {
        if (painted.pixel(x, y) != expected.pixel(x, y)) {
          if (different++ < 5) {
            ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << painted.pixel(x, y)
                          << " instead of " << expected.pixel(x, y);
          }
        }
        const QRgb e = expected.pixel(x, y);
        partial += qRed(e) != 0xF0 && e != under.pixel(x, y);
      }
    }
    EXPECT_EQ(different, 0);
    EXPECT_GT(partial, 0) << "no antialiased pixel to compare";
  }
}

// A view asks the sink for the size, in device pixels, at which it paints the picture.
TEST(VideoPaint, PaintingAsksForTheSizeItPaintsInDevicePixels) {
  auto image = std::make_shared<video::VideoImage>();
  image->width = 1280;
  image->height = 720;
  image->pixels.assign(std::size_t{1280} * 720 * 4, 0x80);
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    auto wanted = std::make_shared<video::WantedSize>();
    QImage canvas(static_cast<int>(640 * scale), static_cast<int>(400 * scale),
                  QImage::Format_ARGB32);
    {
      QPainter painter(&canvas);
      painter.scale(scale, scale);
      paint_video_frame(painter, {.image = image, .wanted = wanted}, {{0, 0}, {640, 400}},
                        ImageFit::Contain, 8);
    }
    const auto [w, h] = wanted->take();
    EXPECT_EQ(w, static_cast<std::uint32_t>(640 * scale));
    EXPECT_EQ(h, static_cast<std::uint32_t>(360 * scale));
  }
}

}  // namespace
}  // namespace orvix_desktop::video
