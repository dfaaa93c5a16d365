// Placing a video picture in its box: the five fits, the corner radius a small box allows, and
// the painted pixels of a frame whose sink has gone.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>

#include "apps/desktop/src/ui/video/video_paint.h"

namespace orvix_desktop::call_window {
namespace {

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
}  // namespace orvix_desktop::call_window
