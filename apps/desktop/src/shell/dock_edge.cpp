/*
 * Tests one edge in three steps, cheapest first: it isn't the current edge, the drop is near that
 * side of the area, and the display lookup finds nothing beyond the screen's side.
 */
#include "apps/desktop/src/shell/dock_edge.h"

namespace orvix_desktop {

bool is_free_dock_edge(const DockDrop& drop, Edge edge) {
  if (edge == drop.current) return false;
  const kit::Rect& a = drop.area;
  const kit::Point p = drop.drop;
  const bool horizontal = edge == Edge::Left || edge == Edge::Right;
  float distance = 0;
  switch (edge) {
    case Edge::Left:
      distance = p.x - a.left();
      break;
    case Edge::Right:
      distance = a.right() - p.x;
      break;
    case Edge::Top:
      distance = p.y - a.top();
      break;
    case Edge::Bottom:
      distance = a.bottom() - p.y;
      break;
  }
  const float tenth = 0.1f * (horizontal ? a.size.width : a.size.height);
  // With a width of 1920 the limit is 192: 100 from the side passes, 192 doesn't. A drop beyond
  // the side gives a negative distance and passes. The negated test also refuses NaN, as from 0 /
  // 0 in an empty area.
  if (!(distance / tenth < 1)) return false;

  const kit::Rect& c = drop.screen;
  // The probe keeps the drop's other coordinate, so a display that borders a different stretch of
  // the same side doesn't count.
  kit::Point probe;
  switch (edge) {
    case Edge::Left:
      probe = {c.left() - kDockProbeDistance, p.y};
      break;
    case Edge::Right:
      probe = {c.right() + kDockProbeDistance, p.y};
      break;
    case Edge::Top:
      probe = {p.x, c.top() - kDockProbeDistance};
      break;
    case Edge::Bottom:
      probe = {p.x, c.bottom() + kDockProbeDistance};
      break;
  }
  return !drop.display_at(probe);
}

}  // namespace orvix_desktop
