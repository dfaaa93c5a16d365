// Work areas of two heads side by side (1920 × 1080 at the origin, 1280 × 1024 right of it)
// from panel struts: each strut cuts only the heads its band reaches.
#include "platform/linux/window/work_areas.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvix_linux::window {
namespace {

constexpr PixelRect kFirst{0, 0, 1920, 1080};
constexpr PixelRect kSecond{1920, 0, 3200, 1024};
constexpr std::int32_t kRootWidth = 3200;
constexpr std::int32_t kRootHeight = 1080;

TEST(WorkAreas, StrutsCutOnlyTheHeadsTheyReach) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> values;
    PixelRect first;
    PixelRect second;
  };
  const std::vector<Case> cases = {
      {"left dock on the first head", {48, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0},
       {48, 0, 1920, 1080}, kSecond},
      {"right dock on the second head", {0, 60, 0, 0, 0, 0, 0, 1023, 0, 0, 0, 0}, kFirst,
       {1920, 0, 3140, 1024}},
      {"bottom panel on the first head", {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 1919},
       {0, 0, 1920, 1050}, kSecond},
      // The second head ends 56 pixels above the root's bottom: a bottom panel of 40 there
      // does not reach it.
      {"bottom panel below the shorter head", {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 1920, 3199}, kFirst,
       kSecond},
      {"whole-edge strut (_NET_WM_STRUT)", {0, 0, 25, 0}, {0, 25, 1920, 1080},
       {1920, 25, 3200, 1024}},
      {"a damaged strut larger than the screen", {0, 0, 4000000000u, 0, 0, 0, 0, 0, 0, 3199, 0, 0},
       kFirst, kSecond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto strut = strut_from_values(c.values, kRootWidth, kRootHeight);
    ASSERT_TRUE(strut);
    const std::vector<Strut> struts = {*strut};
    EXPECT_EQ(work_area_from_struts(kFirst, kRootWidth, kRootHeight, struts), c.first);
    EXPECT_EQ(work_area_from_struts(kSecond, kRootWidth, kRootHeight, struts), c.second);
  }
  const std::vector<std::uint32_t> odd = {1, 2, 3};
  EXPECT_FALSE(strut_from_values(odd, kRootWidth, kRootHeight));
}

TEST(WorkAreas, AListGivesEachHeadTheAreaThatCoversMostOfIt) {
  const std::vector<std::uint32_t> areas = {1920, 30, 1280, 994, 0, 0, 1920, 1050};
  EXPECT_EQ(work_area_from_list(kFirst, areas), (PixelRect{0, 0, 1920, 1050}));
  EXPECT_EQ(work_area_from_list(kSecond, areas), (PixelRect{1920, 30, 3200, 1024}));
  const std::vector<std::uint32_t> elsewhere = {5000, 0, 10, 10, 7};  // and a stray value
  EXPECT_FALSE(work_area_from_list(kFirst, elsewhere));
}

}  // namespace
}  // namespace orvix_linux::window
