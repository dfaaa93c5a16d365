/*
 * Shrinks generated one-channel pictures with scale_plane_down and measures what comes out. A
 * source plane is made by pattern() or filled with one grey, and by_steps() runs the code under
 * test on it. For fine patterns by_box() shrinks the same source with libyuv's box filter, and
 * mean() and worst_block_difference() compare the two results; flat pictures are held against
 * their own grey instead. The last test calls the scaler directly with a target buffer of wider
 * stride, to see that the bytes beyond each row stay untouched.
 */
#include "apps/desktop/src/ui/video/plane_scale.h"

#include <gtest/gtest.h>
#include <libyuv/scale.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace orvix_desktop::video {
namespace {

struct Plane {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  // Rows are packed with no padding, so the width is also the stride, and neither coordinate is
  // checked.
  [[nodiscard]] int at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

Plane pattern(int width, int height, const std::function<bool(int, int)>& white) {
  Plane p{width, height, std::vector<std::uint8_t>(std::size_t(width) * height)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) p.pixels[std::size_t(y) * width + x] = white(x, y) ? 235 : 16;
  }
  return p;
}

Plane by_box(const Plane& from, int width, int height) {
  Plane to{width, height, std::vector<std::uint8_t>(std::size_t(width) * height)};
  libyuv::ScalePlane(from.pixels.data(), from.width, from.width, from.height, to.pixels.data(),
                     width, width, height, libyuv::kFilterBox);
  return to;
}

Plane by_steps(const Plane& from, int width, int height) {
  Plane to{width, height, std::vector<std::uint8_t>(std::size_t(width) * height)};
  // Starts empty on each call, so no test relies on the caller sizing it.
  std::vector<std::uint8_t> scratch;
  scale_plane_down({from.pixels.data(), from.width, from.width, from.height},
                   {to.pixels.data(), width, width, height}, scratch);
  return to;
}

double mean(const Plane& p) {
  double sum = 0;
  for (const auto v : p.pixels) sum += v;
  return sum / double(p.pixels.size());
}

// The largest difference between the means of the same 8×8 blocks of two pictures: bands of
// aliasing show as blocks far lighter or darker than the box filter's even grey.
double worst_block_difference(const Plane& a, const Plane& b) {
  double worst = 0;
  // Only whole blocks count: of 342 rows the first 336 are compared. Both planes must have the
  // same size, since b is read at a's coordinates.
  for (int by = 0; by + 8 <= a.height; by += 8) {
    for (int bx = 0; bx + 8 <= a.width; bx += 8) {
      double sa = 0, sb = 0;
      for (int y = by; y < by + 8; ++y) {
        for (int x = bx; x < bx + 8; ++x) {
          sa += a.at(x, y);
          sb += b.at(x, y);
        }
      }
      worst = std::max(worst, std::abs(sa - sb) / 64);
    }
  }
  return worst;
}

TEST(PlaneScaleTest, FineDetailStaysCloseToTheBoxFilter) {
  struct Case {
    std::string name;
    std::function<bool(int, int)> white;
  };
  const std::vector<Case> patterns = {
      {"checkerboard", [](int x, int y) { return (x + y) % 2 == 0; }},
      {"one-pixel columns", [](int x, int) { return x % 2 == 0; }},
      {"one-pixel rows", [](int, int y) { return y % 2 == 0; }},
      {"thin lines every third pixel", [](int x, int y) { return x % 3 == 0 || y % 3 == 0; }},
  };
  struct Size {
    int sw, sh, dw, dh;
  };
  const std::vector<Size> sizes = {
      {1280, 720, 608, 342}, {1280, 720, 400, 225}, {1280, 720, 240, 135},
      {1280, 720, 320, 180}, {1279, 719, 400, 225}, {1280, 720, 1000, 562},
  };
  for (const auto& p : patterns) {
    for (const auto& s : sizes) {
      SCOPED_TRACE(p.name + " " + std::to_string(s.sw) + "x" + std::to_string(s.sh) + " to " +
                   std::to_string(s.dw) + "x" + std::to_string(s.dh));
      const Plane from = pattern(s.sw, s.sh, p.white);
      const Plane box = by_box(from, s.dw, s.dh);
      const Plane steps = by_steps(from, s.dw, s.dh);
      // The mean catches an overall shift in brightness, but light and dark bands can cancel out
      // in it, so the blocks are compared as well.
      EXPECT_NEAR(mean(steps), mean(box), 2.0);
      EXPECT_LE(worst_block_difference(steps, box), 12.0);
    }
  }
}

// An even picture stays even at any size: the box filter's 16-bit row sums wrap for boxes of
// more than 257 rows (a frame shrunk to a few pixels came out black), and sides shrunk far
// more than the other take the steps for any band.
TEST(PlaneScaleTest, FlatPictureStaysFlatAtAnySize) {
  struct Size {
    int sw, sh, dw, dh;
  };
  // A 16-bit sum holds 257 rows of 255, exactly 65535. Shrinking 720 rows to 2 makes boxes of 360,
  // and at grey 235 their sum of 84600 would wrap to 19064, while at 16 it is 5760 and fits.
  const std::vector<Size> sizes = {
      {1280, 720, 2, 2},  {1280, 720, 1, 1},   {1280, 720, 4, 2},     {1280, 720, 3, 2},
      {1279, 719, 7, 5},  {1280, 720, 1280, 1}, {1280, 720, 1, 720},  {1280, 720, 20, 700},
      {4096, 2160, 2, 2}, {1280, 720, 608, 342}, {641, 361, 200, 113},
  };
  for (const int grey : {16, 200, 235}) {
    for (const auto& s : sizes) {
      SCOPED_TRACE(std::to_string(grey) + " " + std::to_string(s.sw) + "x" + std::to_string(s.sh) +
                   " to " + std::to_string(s.dw) + "x" + std::to_string(s.dh));
      const Plane flat{s.sw, s.sh,
                       std::vector<std::uint8_t>(std::size_t(s.sw) * s.sh,
                                                 static_cast<std::uint8_t>(grey))};
      const Plane to = by_steps(flat, s.dw, s.dh);
      const auto [lo, hi] = std::minmax_element(to.pixels.begin(), to.pixels.end());
      // Rounding may take off one step but must never add one.
      EXPECT_GE(*lo, grey - 1);
      EXPECT_LE(*hi, grey);
    }
  }
}

TEST(PlaneScaleTest, WritesOnlyTheTargetsRowsWithinItsStride) {
  const Plane from = pattern(1280, 720, [](int x, int y) { return (x / 4 + y / 4) % 2 == 0; });
  const int stride = 416;
  // The source holds only 16 and 235, so averaging cannot produce a 7 and a changed byte shows.
  // Each row has 416 - 400 = 16 such bytes after the picture.
  std::vector<std::uint8_t> out(std::size_t(stride) * 225, 7);
  std::vector<std::uint8_t> scratch;
  scale_plane_down({from.pixels.data(), from.width, from.width, from.height},
                   {out.data(), stride, 400, 225}, scratch);
  for (int y = 0; y < 225; ++y) {
    for (int x = 400; x < stride; ++x) ASSERT_EQ(out[std::size_t(y) * stride + x], 7) << x << "," << y;
  }
}

}  // namespace
}  // namespace orvix_desktop::video
