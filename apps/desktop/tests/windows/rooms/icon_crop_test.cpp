#include "apps/desktop/src/windows/rooms/icon_crop.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "apps/desktop/src/ui/png_data_url.h"
#include "apps/desktop/src/windows/rooms/icon_data_url.h"
#include "apps/desktop/tests/support/qt_app.h"

namespace orvix_desktop::rooms {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

std::vector<std::uint8_t> image_of(std::uint32_t w, std::uint32_t h,
                                   const std::function<Pixel(std::uint32_t, std::uint32_t)>& at) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const Pixel p = at(x, y);
      std::copy(p.begin(), p.end(), rgba.begin() + (static_cast<std::ptrdiff_t>(y) * w + x) * 4);
    }
  }
  return rgba;
}

Pixel out_at(const std::vector<std::uint8_t>& out, int col, int row) {
  const auto i = static_cast<std::size_t>(row * kIconSide + col) * 4;
  return {out[i], out[i + 1], out[i + 2], out[i + 3]};
}

TEST(IconCrop, AWideImageAtZoomOneFillsTheSquareWithItsMiddle) {
  const kit::Rect placed = crop_image_rect(1024, 512, 1, {0, 0});
  EXPECT_EQ(placed, kit::rect(-76, 16, 368, 184));
  EXPECT_EQ(clamp_icon_offset(1024, 512, 1, {200, 50}), (kit::Point{92, 0}));
  EXPECT_EQ(clamp_icon_offset(1024, 512, 1, {-200, -50}), (kit::Point{-92, 0}));

  // Red names the column (x / 4) and green the row (y / 2): the square covers x 256 to 768
  // and every row, four image pixels to an icon pixel, averaged.
  const auto rgba = image_of(1024, 512, [](std::uint32_t x, std::uint32_t y) {
    return Pixel{static_cast<std::uint8_t>(x / 4), static_cast<std::uint8_t>(y / 2), 7, 255};
  });
  const auto out = render_icon_crop(rgba, 1024, 512, 1, {0, 0});
  ASSERT_EQ(out.size(), 128u * 128 * 4);
  for (int i : {0, 1, 64, 127}) {
    EXPECT_EQ(out_at(out, i, i), (Pixel{static_cast<std::uint8_t>(64 + i),
                                        static_cast<std::uint8_t>(2 * i + 1), 7, 255}))
        << i;
  }
  // Panned fully right, the square shows the image's left part instead.
  const auto left = render_icon_crop(rgba, 1024, 512, 1, {92, 0});
  EXPECT_EQ(out_at(left, 0, 0)[0], 0);
  EXPECT_EQ(out_at(left, 127, 0)[0], 127);
}

TEST(IconCrop, ShrinkingAveragesColoursByTheirOpacity) {
  // Opaque red up to column 514, fully transparent black after it.
  const auto rgba = image_of(1024, 1024, [](std::uint32_t x, std::uint32_t) {
    return x < 514 ? Pixel{255, 0, 0, 255} : Pixel{0, 0, 0, 0};
  });
  const auto out = render_icon_crop(rgba, 1024, 1024, 1, {0, 0});
  EXPECT_EQ(out_at(out, 10, 3), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(out_at(out, 64, 3), (Pixel{255, 0, 0, 64}));  // 2 of 8 columns: red, not darkened
  EXPECT_EQ(out_at(out, 100, 3), (Pixel{0, 0, 0, 0}));
}

TEST(IconCrop, EnlargingSamplesBetweenPixels) {
  EXPECT_EQ(clamp_icon_offset(100, 100, 1, {30, -30}), (kit::Point{0, 0}));
  EXPECT_EQ(clamp_icon_offset(100, 100, 2, {300, -300}), (kit::Point{92, -92}));
  // Zooming out after a pan pulls the image back at once.
  EXPECT_EQ(clamp_icon_offset(100, 100, 1, clamp_icon_offset(100, 100, 2, {92, -92})),
            (kit::Point{0, 0}));

  // Opaque red on the left half, transparent blue on the right: each channel on its own.
  const auto rgba = image_of(100, 100, [](std::uint32_t x, std::uint32_t) {
    return x < 50 ? Pixel{255, 0, 0, 255} : Pixel{0, 0, 255, 0};
  });
  const auto out = render_icon_crop(rgba, 100, 100, 1, {0, 0});
  EXPECT_EQ(out_at(out, 0, 0), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(out_at(out, 64, 0), (Pixel{28, 0, 227, 28}));
  EXPECT_EQ(out_at(out, 127, 127), (Pixel{0, 0, 255, 0}));
}

TEST(IconCrop, SliderAndWheelSetTheZoom) {
  const kit::Rect slider = kit::rect(10, 40, 200, 24);
  struct Case {
    float x;
    float zoom;
  };
  for (const Case c : {Case{10, 1}, Case{0, 1}, Case{110, 2}, Case{210, 3}, Case{400, 3}}) {
    EXPECT_FLOAT_EQ(zoom_from_slider(c.x, slider), c.zoom) << c.x;
  }
  // A slider not laid out yet counts as one pixel wide instead of dividing by zero.
  EXPECT_FLOAT_EQ(zoom_from_slider(0.25f, kit::Rect{}), 1.5f);
  EXPECT_FLOAT_EQ(zoom_from_wheel(1, 200), 2);
  EXPECT_FLOAT_EQ(zoom_from_wheel(1, 12.5f * 16), 2);
  EXPECT_FLOAT_EQ(zoom_from_wheel(2.5f, 400), 3);
  EXPECT_FLOAT_EQ(zoom_from_wheel(1.2f, -100), 1);
  EXPECT_EQ(zoom_percent(1), 100);
  EXPECT_EQ(zoom_percent(2.345f), 235);
  EXPECT_FLOAT_EQ(zoom_slider_fraction(3), 1);
}

TEST(IconCrop, TheRenderedSquareTravelsAsAPngDataAddress) {
  desktop_test::ensure_qt_app();
  const auto rgba = image_of(128, 128, [](std::uint32_t x, std::uint32_t y) {
    return Pixel{static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y), 90,
                 static_cast<std::uint8_t>(x < 64 ? 255 : 128)};
  });
  const auto url = icon_data_url(rgba);
  ASSERT_TRUE(url) << url.error();
  ASSERT_TRUE(url->starts_with("data:image/png;base64,"));
  const auto back = ui::png_data_url(*url);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), QSize(128, 128));
  const QImage straight = back->convertToFormat(QImage::Format_RGBA8888);
  for (const auto& [x, y] : {std::pair{3, 5}, std::pair{100, 70}}) {
    const QColor c = straight.pixelColor(x, y);
    EXPECT_EQ(c.red(), x * 2);
    EXPECT_EQ(c.green(), y);
    EXPECT_EQ(c.alpha(), x < 64 ? 255 : 128);
  }
  EXPECT_FALSE(icon_data_url(std::vector<std::uint8_t>(100)));
}

}  // namespace
}  // namespace orvix_desktop::rooms
