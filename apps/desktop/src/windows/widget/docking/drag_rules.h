// Where a dragged widget would go if it were dropped now, and the steps of one tick of the drag.
//
// A screen edge is only taken when the cursor is near it and the gesture went towards it: a
// press made near an edge needs a move of 20 units back towards that edge (or a cursor pushed
// against the display's border) to dock there again; an edge the widget's body already sticks
// out of by 20 units is taken while the cursor stays near the press; any other edge needs the
// cursor near it and 20 units of coming back from the farthest point of the drag. An edge with
// another display beyond it never docks. Within 5 % of the span from the edge the widget tucks.
//
// Logical units, y upward. Pure: the caller reads the cursor, the buttons and the displays and
// applies the outcome to the widget on the main thread.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "apps/desktop/src/windows/widget/capsule/capsule_model.h"

namespace orvix_desktop::widget {

inline constexpr std::chrono::milliseconds kDragTick{40};

// What one drag remembers between ticks.
struct DragTrack {
  Point origin;                      // the cursor at the press
  Point min;                         // smallest cursor x and y seen
  Point max;                         // largest cursor x and y seen
  bool moved = false;                // the cursor went more than 4 units from the origin
  Point last;                        // the cursor at the previous tick
  std::chrono::nanoseconds rest{0};  // how long the cursor has stood at `last`

  [[nodiscard]] static DragTrack starting_at(Point origin) {
    return {origin, origin, origin, false, origin, {}};
  }
};

// Everything the zone depends on at one tick.
struct DragScene {
  Point cursor;
  const DragTrack* track = nullptr;
  Rect work;            // work area of the display under the cursor
  Rect frame;           // that display's frame
  Point anchor;         // the widget's current anchor
  bool column = false;  // the widget's current layout
  bool tucked = false;
  float pill_length = 0;    // the body's length lying
  float column_length = 0;  // the body's length upright
  int faces = 0;            // for the tab of a tucked widget
  // Whether some display holds the point: an edge with a display beyond it is not open.
  std::function<bool(Point)> display_at;
};

// The zone a drop would go to now; none leaves the widget where the move put it.
[[nodiscard]] std::optional<Zone> drop_zone(const DragScene& scene);

// What the widget does after a tick.
struct DragTick {
  bool done = false;
  bool set_outline = false;     // store `outline` as the outline's rectangle and sync it
  std::optional<Rect> outline;  // none hides the outline
  std::optional<Zone> dropped;  // dock here: column, tucked edge, free position and move
};

// One tick: `cursor` and whether any of the left, right or middle buttons is down; `zone_now`
// is asked only once the cursor has moved.
DragTick capsule_drag_tick(DragTrack& track, Point cursor, bool buttons_down,
                           const std::function<std::optional<Zone>()>& zone_now);

// The widget's placement that a drop writes.
struct WidgetDock {
  bool column = false;
  std::optional<shell::Edge> tucked_edge;
  Point free_position;                // where an untucked widget returns to
  std::optional<Point> pending_move;  // the anchor the next render moves the widget to
};

// A drop into `zone`: its layout, tucked into its edge or not, and its corner as both the place
// to return to and the next move.
void dock_widget(WidgetDock& dock, const Zone& zone);

}  // namespace orvix_desktop::widget
