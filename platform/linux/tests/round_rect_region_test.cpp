#include "platform/linux/window/round_rect_region.h"

#include <gtest/gtest.h>

#include <set>

namespace orvix_linux::window {
namespace {

bool covers(const std::vector<PixelRect>& region, int x, int y) {
  for (const auto& r : region) {
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  }
  return false;
}

long long area(const std::vector<PixelRect>& region) {
  long long a = 0;
  for (const auto& r : region) a += static_cast<long long>(r.width()) * r.height();
  return a;
}

TEST(RoundRectRegion, CoversTheClientAreaWithCutCorners) {
  struct Case {
    int w, h, e;
  };
  for (const Case c :
       {Case{200, 100, 52}, Case{240, 52, 78}, Case{640, 360, 28}, Case{7, 300, 600}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " e " << c.e);
    // The right and bottom are given one pixel further, as for the classic region.
    const auto region = round_rect_region(10, 20, 10 + c.w + 1, 20 + c.h + 1, c.e, c.e);
    ASSERT_FALSE(region.empty());
    // Inside the client area only, every band one pixel row or more, top to bottom.
    for (const auto& r : region) {
      EXPECT_GE(r.left, 10);
      EXPECT_LE(r.right, 10 + c.w);
      EXPECT_GE(r.top, 20);
      EXPECT_LE(r.bottom, 20 + c.h);
    }
    // The middle row spans the whole width; the four corner pixels are cut.
    EXPECT_TRUE(covers(region, 10, 20 + c.h / 2));
    EXPECT_TRUE(covers(region, 10 + c.w - 1, 20 + c.h / 2));
    EXPECT_FALSE(covers(region, 10, 20));
    EXPECT_FALSE(covers(region, 10 + c.w - 1, 20));
    EXPECT_FALSE(covers(region, 10, 20 + c.h - 1));
    EXPECT_FALSE(covers(region, 10 + c.w - 1, 20 + c.h - 1));
    // Mirror symmetry: the shape looks the same from every corner.
    for (int y = 0; y < c.h; ++y) {
      for (int x : {0, 1, 2, 5, c.w / 3}) {
        const bool here = covers(region, 10 + x, 20 + y);
        EXPECT_EQ(here, covers(region, 10 + c.w - 1 - x, 20 + y)) << x << "," << y;
        EXPECT_EQ(here, covers(region, 10 + x, 20 + c.h - 1 - y)) << x << "," << y;
      }
    }
    EXPECT_LT(area(region), static_cast<long long>(c.w) * c.h);
  }
}

TEST(RoundRectRegion, SmallEllipsesAndEmptyBoxes) {
  EXPECT_EQ(round_rect_region(0, 0, 101, 51, 1, 1), (std::vector<PixelRect>{{0, 0, 100, 50}}));
  EXPECT_EQ(round_rect_region(0, 0, 101, 51, 0, 0), (std::vector<PixelRect>{{0, 0, 100, 50}}));
  EXPECT_TRUE(round_rect_region(0, 0, 1, 1, 20, 20).empty());
  EXPECT_TRUE(round_rect_region(0, 0, kMaxRegionSide + 2, 100, 20, 20).empty());
  EXPECT_EQ(rect_region(4, 30, 104, 130), (std::vector<PixelRect>{{4, 30, 104, 130}}));
  EXPECT_TRUE(rect_region(4, 30, 4, 130).empty());
}

TEST(RoundRectRegion, ARadiusOf26CutsOnlyRowsWithinItsEllipse) {
  // e = 52: the top 26 rows are narrowed, and the band list stays short (rows of equal span merge).
  const auto region = round_rect_region(0, 0, 201, 101, 52, 52);
  std::set<int> narrowed_rows;
  for (const auto& r : region) {
    if (r.left > 0) {
      for (int y = r.top; y < r.bottom; ++y) narrowed_rows.insert(y);
    }
  }
  EXPECT_EQ(*narrowed_rows.begin(), 0);
  EXPECT_LE(*std::prev(narrowed_rows.lower_bound(50)), 25);
  EXPECT_EQ(narrowed_rows.size() % 2, 0u);
  EXPECT_LT(region.size(), 60u);
}

}  // namespace
}  // namespace orvix_linux::window
