// Scaling a received frame's planes down to the size its views paint.
//
//   std::vector<std::uint8_t> scratch;
//   scale_plane_down({y, stride_y, 1280, 720}, {out, 400, 400, 225}, scratch);
//
// The box filter of libyuv, at ratios that are not whole halves, runs a plain C column scaler.
// Here the rows are averaged in the box filter's own bands (vectorised), the columns by exact
// halvings down to within twice the wanted width and one linear step; pictures more than four
// times the wanted size are first halved on both sides. Fine detail comes out close to the box
// filter's for a fraction of the work. Pure: no state kept.
#pragma once

#include <cstdint>
#include <vector>

namespace orvix_desktop::video {

struct PlaneView {
  const std::uint8_t* pixels;
  int stride;
  int width;
  int height;
};

struct PlaneTarget {
  std::uint8_t* pixels;
  int stride;
  int width;
  int height;
};

// Scales `from` into `to`, whose sides are at least 1 and at most `from`'s; `scratch` holds the
// intermediate steps (grown as needed, reusable across frames).
void scale_plane_down(PlaneView from, PlaneTarget to, std::vector<std::uint8_t>& scratch);

}  // namespace orvix_desktop::video
