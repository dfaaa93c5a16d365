// The free-edge test of the widget's drop handler, in y-down desktop coordinates.

#include "apps/desktop/src/shell/dock_edge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvix_desktop {
namespace {

// Two displays side by side: 0..1000 and 1000..2000, both 800 high.
bool two_displays(kit::Point p) { return p.x >= 0 && p.x < 2000 && p.y >= 0 && p.y < 800; }

struct EdgeCase {
  std::string name;
  Edge current;
  kit::Point drop;
  Edge candidate;
  bool free;
};

TEST(DockEdge, FreeOnlyNearAnOuterSideThatIsNotTheCurrentOne) {
  const kit::Rect left_display{{0, 0}, {1000, 800}};
  // Distances are strict: x = 50 is within a tenth of the 1000 width, while x = 100 sits exactly
  // on the limit and is refused. At x = 950 the right side is just 50 away, but two_displays
  // accepts points past x = 1000, so that side borders another display and is not outer.
  const std::vector<EdgeCase> cases = {
      {"outer left, near", Edge::Right, {50, 400}, Edge::Left, true},
      {"outer left, but it is the current edge", Edge::Left, {50, 400}, Edge::Left, false},
      {"exactly a tenth of the width away", Edge::Right, {100, 400}, Edge::Left, false},
      {"side facing the other display", Edge::Left, {950, 400}, Edge::Right, false},
      {"top is at y, y grows downwards", Edge::Left, {500, 30}, Edge::Top, true},
      {"bottom is at y + height", Edge::Left, {500, 770}, Edge::Bottom, true},
      {"near the top is far from the bottom", Edge::Left, {500, 30}, Edge::Bottom, false},
  };
  for (const auto& c : cases) {
    // Both rectangle arguments get the same display, so the expected distances hold for either of
    // them.
    const DockDrop drop{c.current, left_display, left_display, c.drop, two_displays};
    EXPECT_EQ(is_free_dock_edge(drop, c.candidate), c.free) << c.name;
  }
}

}  // namespace
}  // namespace orvix_desktop
