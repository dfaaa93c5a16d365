#include "apps/desktop/src/ui/video/plane_scale.h"

#include <libyuv/rotate.h>
#include <libyuv/scale.h>

#include <algorithm>
#include <cstddef>

namespace orvix_desktop::video {
namespace {

// One output row: each pixel the average of `Rows` source rows by `Columns` neighbouring
// columns, rounded as libyuv's box filter rounds (the sum times 65536 / count, shifted down: a
// 16-bit high multiply, vectorised). The sums of at most 4×2 pixels fit 16 bits.
template <int Rows, int Columns>
void average_band(const std::uint8_t* src, std::ptrdiff_t stride, std::uint8_t* __restrict out,
                  int out_w) {
  constexpr std::uint32_t kScale = 65536 / (Rows * Columns);
  for (int i = 0; i < out_w; ++i) {
    std::uint16_t sum = 0;
    for (int r = 0; r < Rows; ++r) {
      for (int c = 0; c < Columns; ++c) {
        sum = static_cast<std::uint16_t>(sum + src[r * stride + Columns * i + c]);
      }
    }
    out[i] = static_cast<std::uint8_t>((std::uint32_t{sum} * kScale) >> 16);
  }
}

// Any other band (a picture far larger than the wanted one on one side only): 32-bit sums.
void average_any_band(const std::uint8_t* src, std::ptrdiff_t stride, int rows, int columns,
                      std::uint8_t* out, int out_w) {
  const auto count = static_cast<std::uint32_t>(rows) * static_cast<std::uint32_t>(columns);
  for (int i = 0; i < out_w; ++i) {
    std::uint32_t sum = 0;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) sum += src[r * stride + columns * i + c];
    }
    out[i] = static_cast<std::uint8_t>(sum / count);
  }
}

template <int Columns>
bool average_small_band(int rows, const std::uint8_t* src, std::ptrdiff_t stride,
                        std::uint8_t* out, int out_w) {
  switch (rows) {
    case 1: average_band<1, Columns>(src, stride, out, out_w); return true;
    case 2: average_band<2, Columns>(src, stride, out, out_w); return true;
    case 3: average_band<3, Columns>(src, stride, out, out_w); return true;
    case 4: average_band<4, Columns>(src, stride, out, out_w); return true;
    default: return false;
  }
}

// `to.height` rows, each averaging the band of `from`'s rows the box filter gives it (its own
// 16.16 steps, so the rows land where the box filter's do), and `columns` neighbouring columns
// per pixel (`to.width * columns` at most `from.width`).
void average_rows_in_bands(PlaneView from, PlaneTarget to, int columns) {
  const int dy = static_cast<int>((std::int64_t{from.height} << 16) / to.height);
  const int max_y = from.height << 16;
  int y = 0;
  for (int j = 0; j < to.height; ++j) {
    const int first = y >> 16;
    y = std::min(y + dy, max_y);
    const int rows = std::max(1, (y >> 16) - first);
    const std::uint8_t* src = from.pixels + std::ptrdiff_t{first} * from.stride;
    std::uint8_t* out = to.pixels + std::ptrdiff_t{j} * to.stride;
    const bool done = (columns == 1 && average_small_band<1>(rows, src, from.stride, out, to.width)) ||
                      (columns == 2 && average_small_band<2>(rows, src, from.stride, out, to.width));
    if (!done) average_any_band(src, from.stride, rows, columns, out, to.width);
  }
}

// Ratios libyuv scales with vectorised code of its own: whole halves and quarters, and 3/4.
// (Its 3/8 is slower than a halving and the bands here, and farther from the box filter.)
bool exact_ratio(PlaneView from, PlaneTarget to) {
  const auto is = [&](int num, int den) {
    return den * to.width == num * from.width && den * to.height == num * from.height;
  };
  return is(1, 2) || is(1, 4) || is(3, 4);
}

}  // namespace

void scale_plane_down(PlaneView from, PlaneTarget to, std::vector<std::uint8_t>& scratch) {
  // Exact 2×2 halvings while both sides stay more than twice the wanted ones after it.
  int halvings = 0;
  int hw = from.width;
  int hh = from.height;
  while (hw > 4 * to.width && hh > 4 * to.height) {
    hw /= 2;
    hh /= 2;
    ++halvings;
  }
  // Columns averaged with the rows: halve the width while it stays more than twice the wanted.
  int columns = 1;
  while (hw / (2 * columns) >= to.width && hw / columns > 2 * to.width) columns *= 2;
  const int band_w = hw / columns;
  const bool near = 2 * to.width >= hw && 2 * to.height >= hh;
  const bool by_libyuv = near || exact_ratio({nullptr, 0, hw, hh}, to);

  // Scratch: the halvings in turns (1, 3, 5… in the first area, 2, 4… in the second), then,
  // when a step across columns follows, the averaged bands, them turned, and those scaled.
  const std::size_t first = static_cast<std::size_t>(from.width / 2) * (from.height / 2);
  const std::size_t second = static_cast<std::size_t>(from.width / 4) * (from.height / 4);
  const std::size_t halved = halvings == 0 ? 0 : halvings == 1 ? first : first + second;
  const bool band_direct = by_libyuv || band_w == to.width;
  const std::size_t bands = band_direct ? 0 : static_cast<std::size_t>(band_w) * to.height;
  const std::size_t scaled = band_direct ? 0 : static_cast<std::size_t>(to.width) * to.height;
  if (scratch.size() < halved + 2 * bands + scaled) scratch.resize(halved + 2 * bands + scaled);

  PlaneView at = from;
  for (int step = 0; step < halvings; ++step) {
    const int w = at.width / 2;
    const int h = at.height / 2;
    std::uint8_t* out = scratch.data() + (step % 2 == 0 ? 0 : first);
    libyuv::ScalePlane(at.pixels, at.stride, at.width, at.height, out, w, w, h, libyuv::kFilterBox);
    at = {out, w, w, h};
  }
  if (by_libyuv) {
    libyuv::ScalePlane(at.pixels, at.stride, at.width, at.height, to.pixels, to.stride, to.width,
                       to.height, libyuv::kFilterBox);
    return;
  }
  // The rows in the box filter's own bands: a bilinear step across rows after a halving would
  // sample two of every ~2.1 and leave bands of lighter and darker rows in fine detail. Across
  // columns the halving and one linear step are close enough once the rows are right.
  if (band_direct) {
    average_rows_in_bands(at, to, columns);
    return;
  }
  // The step across columns is taken turned on its side: libyuv's linear filter across columns
  // costs about 0.85 ns a pixel, its transposes and its filter between rows (vectorised) a
  // third of that together.
  std::uint8_t* band = scratch.data() + halved;
  std::uint8_t* turned = band + bands;
  std::uint8_t* turned_scaled = turned + bands;
  average_rows_in_bands(at, {band, band_w, band_w, to.height}, columns);
  libyuv::TransposePlane(band, band_w, turned, to.height, band_w, to.height);
  libyuv::ScalePlane(turned, to.height, to.height, band_w, turned_scaled, to.height, to.height,
                     to.width, libyuv::kFilterBilinear);
  libyuv::TransposePlane(turned_scaled, to.height, to.pixels, to.stride, to.height, to.width);
}

}  // namespace orvix_desktop::video
