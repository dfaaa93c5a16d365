/*
 * Places a picked image in the crop box and renders the icon from the part inside the crop square.
 * Placement, pan limit and rendering rest on one scale, display pixels per image pixel, so the
 * icon matches the placed image only while all of them use the same formula. That scale grows with
 * the zoom, so a pan that was within its limit can fall outside it after zooming out and has to be
 * clamped again. Nothing is kept between calls.
 */
#include "apps/desktop/src/windows/rooms/icon_crop.h"

#include <algorithm>
#include <cmath>

namespace orvix_desktop::rooms {
namespace {

// Display pixels per image pixel.
float crop_scale(std::uint32_t width, std::uint32_t height, float zoom) {
  const float shorter = static_cast<float>(std::min(width, height));
  // A 400 x 200 image gives 184 / 200 = 0.92 at zoom 1 and 1.84 at zoom 2.
  return kCropSquareSide / shorter * zoom;
}

// Clamps before the cast, since converting a float outside a byte's range is undefined.
std::uint8_t to_byte(float value) {
  return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.f, 255.f));
}

// The least float above zero that the weighted means divide by instead of zero.
constexpr float kEpsilon = 1.1920929e-7f;

}  // namespace

kit::Rect crop_image_rect(std::uint32_t width, std::uint32_t height, float zoom, kit::Point pan) {
  const float s = crop_scale(width, height, zoom);
  const float w = static_cast<float>(width) * s;
  const float h = static_cast<float>(height) * s;
  const float centre = kCropBoxSide / 2;
  return kit::rect(centre - w / 2 + pan.x, centre - h / 2 + pan.y, w, h);
}

kit::Point clamp_icon_offset(std::uint32_t width, std::uint32_t height, float zoom,
                             kit::Point pan) {
  if (width == 0 || height == 0) return {0, 0};
  const float s = crop_scale(width, height, zoom);
  // At zoom 1 a 400 x 200 image is 368 x 184 on screen: 184 of overhang lets pan.x run from -92 to
  // 92, and no overhang holds pan.y at 0. The floor of 0 keeps the lower clamp bound from passing
  // the upper one when rounding leaves a side just under the square.
  const float over_x = std::max(static_cast<float>(width) * s - kCropSquareSide, 0.f);
  const float over_y = std::max(static_cast<float>(height) * s - kCropSquareSide, 0.f);
  return {std::clamp(pan.x, -over_x / 2, over_x / 2), std::clamp(pan.y, -over_y / 2, over_y / 2)};
}

float zoom_from_slider(float pointer_x, const kit::Rect& bounds) {
  // The width is taken as at least 1 so that a slider without a width does not divide by zero. A
  // press a quarter of the way along gives 2 * 0.25 + 1 = 1.5.
  const float f = (pointer_x - bounds.origin.x) / std::max(bounds.size.width, 1.f);
  return std::clamp(2 * f + 1, kMinIconZoom, kMaxIconZoom);
}

float zoom_from_wheel(float zoom, float delta_y) {
  return std::clamp(zoom + kZoomPerWheelPixel * delta_y, kMinIconZoom, kMaxIconZoom);
}

// The inverse of the line in zoom_from_slider: zoom 2 puts the thumb at 0.5.
float zoom_slider_fraction(float zoom) { return (zoom - 1) * 0.5f; }

int zoom_percent(float zoom) { return static_cast<int>(std::round(zoom * 100)); }

std::vector<std::uint8_t> render_icon_crop(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                           std::uint32_t height, float zoom, kit::Point pan) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kIconSide) * kIconSide * 4, 0);
  // With no image, or fewer bytes than the size calls for, the icon stays fully transparent and no
  // pixel is read.
  if (width == 0 || height == 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4) {
    return out;
  }
  const float W = static_cast<float>(width);
  const float H = static_cast<float>(height);
  // The side, in image pixels, of the square that is visible: 200 for a 400 x 200 image at zoom 1,
  // 100 at zoom 2.
  const float V = std::min(W, H) / zoom;
  const float s = kCropSquareSide / V;
  // Panning the image right uncovers more of its left, so the pan is subtracted, converted to
  // image pixels. For 400 x 200 at zoom 1 and pan.x 92 this is 100 - 92 / 0.92 = 0, the image's
  // left edge.
  const float left = (W - V) / 2 - pan.x / s;
  const float top = (H - V) / 2 - pan.y / s;
  const float step = V / kIconSide;
  auto pixel = [&](std::uint32_t i, std::uint32_t j) {
    return rgba.data() + (static_cast<std::size_t>(j) * width + i) * 4;
  };

  for (int row = 0; row < kIconSide; ++row) {
    for (int col = 0; col < kIconSide; ++col) {
      std::uint8_t* o = out.data() + (static_cast<std::size_t>(row) * kIconSide + col) * 4;
      // More than one image pixel per icon pixel: average the whole area, as sampling single
      // points would skip pixels.
      if (step > 1) {
        // The clamps keep the block inside the image, so the loops below never index past its last
        // row or column.
        const float x0 = std::clamp(left + static_cast<float>(col) * step, 0.f, W);
        const float x1 = std::clamp(left + static_cast<float>(col + 1) * step, x0, W);
        const float y0 = std::clamp(top + static_cast<float>(row) * step, 0.f, H);
        const float y1 = std::clamp(top + static_cast<float>(row + 1) * step, y0, H);
        float sw = 0, sa = 0;
        float sc[3] = {0, 0, 0};
        const auto i_end = static_cast<std::uint32_t>(std::ceil(x1));
        const auto j_end = static_cast<std::uint32_t>(std::ceil(y1));
        for (auto j = static_cast<std::uint32_t>(std::floor(y0)); j < j_end; ++j) {
          const float wy =
              std::min(y1, static_cast<float>(j + 1)) - std::max(y0, static_cast<float>(j));
          for (auto i = static_cast<std::uint32_t>(std::floor(x0)); i < i_end; ++i) {
            // The part of the image pixel that lies inside the block, from 0 to 1, so pixels cut
            // by the block's edge count only in part.
            const float w =
                (std::min(x1, static_cast<float>(i + 1)) - std::max(x0, static_cast<float>(i))) *
                wy;
            const std::uint8_t* p = pixel(i, j);
            const float a = p[3];
            sw += w;
            sa += a * w;
            for (int c = 0; c < 3; ++c) sc[c] += static_cast<float>(p[c]) * a * w / 255;
          }
        }
        // Colour is divided by the summed alpha, so transparent pixels do not tint the result: an
        // opaque red pixel and a transparent one of equal weight give red 255 with alpha 128.
        for (int c = 0; c < 3; ++c) o[c] = to_byte(sc[c] / std::max(sa / 255, kEpsilon));
        o[3] = to_byte(sa / std::max(sw, kEpsilon));
      } else {
        const float u = std::clamp((left + (static_cast<float>(col) + 0.5f) * step) / W, 0.f, 1.f);
        const float v = std::clamp((top + (static_cast<float>(row) + 0.5f) * step) / H, 0.f, 1.f);
        // Pixel centres lie at half positions, hence the 0.5; the clamp repeats the edge pixels
        // instead of reading outside.
        const float x = std::clamp(u * W - 0.5f, 0.f, W - 1);
        const float y = std::clamp(v * H - 0.5f, 0.f, H - 1);
        const auto x0 = static_cast<std::uint32_t>(std::floor(x));
        const auto y0 = static_cast<std::uint32_t>(std::floor(y));
        const std::uint32_t x1 = std::min(x0 + 1, width - 1);
        const std::uint32_t y1 = std::min(y0 + 1, height - 1);
        const float fx = x - static_cast<float>(x0);
        const float fy = y - static_cast<float>(y0);
        const std::uint8_t* p00 = pixel(x0, y0);
        const std::uint8_t* p10 = pixel(x1, y0);
        const std::uint8_t* p01 = pixel(x0, y1);
        const std::uint8_t* p11 = pixel(x1, y1);
        for (int c = 0; c < 4; ++c) {
          o[c] = to_byte((1 - fx) * (1 - fy) * p00[c] + fx * (1 - fy) * p10[c] +
                         (1 - fx) * fy * p01[c] + fx * fy * p11[c]);
        }
      }
    }
  }
  return out;
}

}  // namespace orvix_desktop::rooms
