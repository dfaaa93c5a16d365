/*
 * Builds face piles from lists of names and reads the resulting element tree: how many faces
 * appear, how they overlap, and how names beyond the limit collapse into one last "+N" circle.
 */
#include "apps/desktop/src/ui/face_pile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/tests/support/ui_scene.h"

namespace orvix_desktop::ui {
namespace {

using orvix_desktop::testing::px_of;

TEST(FacePile, FacesRingsOverlapAndTheRest) {
  struct Case {
    std::vector<std::string> names;
    float size;
    std::size_t most;
    std::size_t faces;
    std::optional<std::string> rest;
    float overlap;
  };
  // Six names with a limit of four leave 6 - 4 = 2, shown as "+2" in a fifth ring; exactly four
  // names need no such ring, and no names give an empty pile.
  const std::vector<Case> cases = {
      {{"A", "B", "C", "D"}, 26, 4, 4, std::nullopt, -11},
      {{"A", "B", "C", "D", "E", "F"}, 26, 4, 4, "+2", -11},
      {{"A", "B"}, 20, 4, 2, std::nullopt, -10},
      {{}, 20, 4, 0, std::nullopt, -10},
  };
  for (const Case& c : cases) {
    const auto pile = face_pile(c.names, c.size, c.most, palette::kSurface);
    const auto& rings = pile.child_elements();
    ASSERT_EQ(rings.size(), c.faces + (c.rest ? 1 : 0));
    EXPECT_EQ(pile.style().grow, 0);
    EXPECT_EQ(pile.style().shrink, 0);
    for (std::size_t i = 0; i < rings.size(); ++i) {
      // Two pixels of ring on each side: a face of 26 sits in a ring of 30.
      EXPECT_EQ(px_of(rings[i].style().width), c.size + 4);
      EXPECT_EQ(rings[i].style().background->color, palette::hex(0x22242B));
      EXPECT_EQ(px_of(rings[i].style().padding.left), 2);
      EXPECT_EQ(px_of(rings[i].style().margin.left), i == 0 ? 0 : c.overlap) << i;
    }
    if (c.rest) {
      const auto& rest = rings.back().child_elements()[0];
      EXPECT_EQ(rest.child_elements()[0].text(), *c.rest);
      // For size 26 this is 0.42 x 26 = 10.92, rounded to 11.
      EXPECT_EQ(*rest.style().text.size, std::round(0.42f * c.size));
    }
  }
}

}  // namespace
}  // namespace orvix_desktop::ui
