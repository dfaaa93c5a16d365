// Whether a screen edge is free for docking the floating widget: the test its drop handler asks
// for each candidate edge while the widget is dropped.
//
// Coordinates are the window system's logical desktop pixels with y growing downwards, so the
// top side of a rectangle is at y and the bottom side at y + height. Pure; any thread.
#pragma once

#include "platform/kit/geometry.h"

#include <cstdint>
#include <functional>

namespace orvix_desktop {

enum class Edge : std::uint8_t { Left = 0, Right = 1, Top = 2, Bottom = 3 };

struct DockDrop {
  Edge current;      // the edge the widget sits on now
  kit::Rect area;    // the rectangle whose sides the drop point must be near
  kit::Rect screen;  // the rectangle whose outer side must face no other display
  kit::Point drop;
  // Whether some display holds the point.
  std::function<bool(kit::Point)> display_at;
};

// How far beyond the side the neighbouring display is looked for.
inline constexpr float kDockProbeDistance = 20;

// True when `edge` is not the current one, the drop point lies within a tenth of the area's
// width (Left, Right) or height (Top, Bottom) of that side, and no display lies beyond the
// screen's side there.
[[nodiscard]] bool is_free_dock_edge(const DockDrop& drop, Edge edge);

}  // namespace orvix_desktop
