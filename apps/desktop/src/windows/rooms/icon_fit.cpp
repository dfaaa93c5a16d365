/*
 * Brings decoded pixels to the size and orientation the crop works with. Shrinking comes first, so
 * the turn handles at most 1024 x 1024 pixels; the limit is the same for both sides, so swapping
 * them afterwards still fits. The steps pass tightly packed pixels on, and only the input rows may
 * carry padding.
 */
#include "apps/desktop/src/windows/rooms/icon_fit.h"

#include <algorithm>
#include <cmath>

#include "apps/desktop/src/windows/rooms/icon_image.h"

namespace orvix_desktop::rooms {

std::pair<std::uint32_t, std::uint32_t> fitted_icon_size(std::uint32_t width,
                                                         std::uint32_t height) {
  if (width <= kMaxIconSide && height <= kMaxIconSide) return {width, height};
  // The smaller ratio makes both sides fit: 3000 x 2000 is scaled by 1024 / 3000 to 1024 x 683.
  const double ratio = std::min(static_cast<double>(kMaxIconSide) / width,
                                static_cast<double>(kMaxIconSide) / height);
  const auto side = [&](std::uint32_t v) {
    // A very thin image would otherwise lose a side: 5000 x 1 scales its height to 0.2, which
    // rounds to 0.
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(v * ratio)));
  };
  return {side(width), side(height)};
}

RgbaPixels shrink_icon_pixels(std::span<const std::uint8_t> rows, std::size_t stride,
                              std::uint32_t width, std::uint32_t height) {
  const auto [nw, nh] = fitted_icon_size(width, height);
  RgbaPixels out{std::vector<std::uint8_t>(static_cast<std::size_t>(nw) * nh * 4), nw, nh};
  // Nothing to shrink, but the rows are still copied one by one to drop the padding the stride may
  // include.
  if (nw == width && nh == height) {
    for (std::uint32_t y = 0; y < height; ++y) {
      std::copy_n(rows.data() + y * stride, static_cast<std::size_t>(width) * 4,
                  out.rgba.data() + static_cast<std::size_t>(y) * width * 4);
    }
    return out;
  }
  const float sx = static_cast<float>(width) / static_cast<float>(nw);
  const float sy = static_cast<float>(height) / static_cast<float>(nh);
  // Rounds a block edge up to a whole source pixel and caps it at the image's side, as float
  // rounding could carry the last edge past it.
  const auto bound = [](float v, std::uint32_t limit) {
    return std::min(limit, static_cast<std::uint32_t>(std::max(0.f, std::ceil(v))));
  };
  for (std::uint32_t y = 0; y < nh; ++y) {
    // One block's end is computed by the same expression as the next one's start, so blocks
    // neither overlap nor leave gaps. With 1500 source pixels on 1024, the step is about 1.46 and
    // the blocks start at 0, 2, 3 and 5.
    const std::uint32_t y0 = bound(static_cast<float>(y) * sy, height);
    const std::uint32_t y1 = std::max(y0, bound(static_cast<float>(y + 1) * sy, height));
    for (std::uint32_t x = 0; x < nw; ++x) {
      const std::uint32_t x0 = bound(static_cast<float>(x) * sx, width);
      const std::uint32_t x1 = std::max(x0, bound(static_cast<float>(x + 1) * sx, width));
      std::uint64_t sum[4] = {0, 0, 0, 0};
      const std::uint64_t n = static_cast<std::uint64_t>(x1 - x0) * (y1 - y0);
      for (std::uint32_t j = y0; j < y1; ++j) {
        const std::uint8_t* p = rows.data() + j * stride + static_cast<std::size_t>(x0) * 4;
        for (std::uint32_t i = x0; i < x1; ++i, p += 4) {
          for (int c = 0; c < 4; ++c) sum[c] += p[c];
        }
      }
      std::uint8_t* o = out.rgba.data() + (static_cast<std::size_t>(y) * nw + x) * 4;
      for (int c = 0; c < 4; ++c) {
        // Adding half the count before the integer division rounds halves up: a sum of 5 over 2
        // pixels gives (5 + 1) / 2 = 3. An empty block gives 0 instead of dividing by zero.
        o[c] = n == 0 ? 0 : static_cast<std::uint8_t>((sum[c] + n / 2) / n);
      }
    }
  }
  return out;
}

// Walks the target and looks up the source pixel for each position, so every target pixel is
// written exactly once. The pixels are taken by value, and an upright image is handed back without
// another buffer.
RgbaPixels orient_icon_pixels(RgbaPixels pixels, IconOrientation orientation) {
  if (orientation == IconOrientation::Upright) return pixels;
  const std::uint32_t w = pixels.width;
  const std::uint32_t h = pixels.height;
  const bool turns = orientation == IconOrientation::Rotate90 ||
                     orientation == IconOrientation::Rotate270 ||
                     orientation == IconOrientation::Rotate90Mirror ||
                     orientation == IconOrientation::Rotate270Mirror;
  const std::uint32_t ow = turns ? h : w;
  const std::uint32_t oh = turns ? w : h;
  RgbaPixels out{std::vector<std::uint8_t>(pixels.rgba.size()), ow, oh};
  for (std::uint32_t y = 0; y < oh; ++y) {
    for (std::uint32_t x = 0; x < ow; ++x) {
      std::uint32_t sx = x, sy = y;  // the source pixel shown at (x, y)
      switch (orientation) {
        case IconOrientation::Upright:
          break;
        case IconOrientation::Rotate90:
          // In a 3 x 2 image, target (0, 0) reads source (0, 1): the bottom left corner moves to
          // the top left, which is a clockwise quarter turn.
          sx = y;
          sy = h - 1 - x;
          break;
        case IconOrientation::Rotate180:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;
        case IconOrientation::Rotate270:
          // Here target (0, 0) of the same 3 x 2 image reads source (2, 0), so the top right
          // corner moves to the top left.
          sx = w - 1 - y;
          sy = x;
          break;
        case IconOrientation::MirrorLeftRight:
          sx = w - 1 - x;
          break;
        case IconOrientation::MirrorTopBottom:
          sy = h - 1 - y;
          break;
        case IconOrientation::Rotate90Mirror:
          // Swapping the coordinates mirrors the image along the diagonal from its top left
          // corner, which stays in place.
          sx = y;
          sy = x;
          break;
        case IconOrientation::Rotate270Mirror:
          sx = w - 1 - y;
          sy = h - 1 - x;
          break;
      }
      std::copy_n(pixels.rgba.data() + (static_cast<std::size_t>(sy) * w + sx) * 4, 4,
                  out.rgba.data() + (static_cast<std::size_t>(y) * ow + x) * 4);
    }
  }
  return out;
}

RgbaPixels fit_icon_image(std::span<const std::uint8_t> rows, std::size_t stride,
                          std::uint32_t width, std::uint32_t height, IconOrientation orientation) {
  return orient_icon_pixels(shrink_icon_pixels(rows, stride, width, height), orientation);
}

}  // namespace orvix_desktop::rooms
