/*
 * Decides where a dragged widget would dock and advances the drag's state tick by tick.
 * capsule_drag_tick first updates the track, then asks its callback for a zone; drop_zone answers
 * from that same track, so the extremes must already include the current cursor. Inside drop_zone,
 * choose_edge picks an edge from the gesture, and the rest turns that edge into a layout, a corner
 * and a rectangle. dock_widget finally writes an accepted zone into the widget's placement.
 */
#include "apps/desktop/src/windows/widget/docking/drag_rules.h"

#include <array>
#include <cmath>

#include "apps/desktop/src/windows/widget/capsule/widget_geometry.h"

namespace orvix_desktop::widget {

namespace {

constexpr double kProbe = 20;      // how far beyond the frame another display is looked for
constexpr double kGesture = 20;    // a move that counts as going towards or away from an edge
constexpr double kAgainst = 2;     // a cursor this close to the frame's border pushes at it
constexpr double kMovedAfter = 4;  // a press becomes a drag past this distance
constexpr double kAlreadyThere = 4;
constexpr std::chrono::milliseconds kRestBeforeOutline{200};

// Edges in the order they are tried.
constexpr std::array<shell::Edge, 4> kEdgeOrder = {shell::Edge::Left, shell::Edge::Right,
                                                   shell::Edge::Bottom, shell::Edge::Top};

bool across_x(shell::Edge e) { return e == shell::Edge::Left || e == shell::Edge::Right; }

// How far `p` lies inside `r` from its edge `e` (negative outside). Top is the rectangle's
// larger y, as in the rest of the drag rules.
double distance_inside(const Rect& r, shell::Edge e, Point p) {
  switch (e) {
    case shell::Edge::Left:
      return p.x - r.x;
    case shell::Edge::Right:
      return r.x + r.w - p.x;
    case shell::Edge::Top:
      return r.y + r.h - p.y;
    case shell::Edge::Bottom:
      return p.y - r.y;
  }
  return 0;
}

// Measures one scene against its four edges. It borrows the scene, which must outlive it, and
// `back` also needs a non-null track.
class Edges {
 public:
  explicit Edges(const DragScene& s) : s_(s) {}

  double span(shell::Edge e) const { return across_x(e) ? s_.work.w : s_.work.h; }

  double distance(shell::Edge e, Point p) const { return distance_inside(s_.work, e, p); }

  double frame_distance(shell::Edge e) const { return distance_inside(s_.frame, e, s_.cursor); }

  // Positive when `r` sticks out of the work area past `e`, negative while it lies inside.
  double overhang(shell::Edge e, const Rect& r) const {
    const Rect& w = s_.work;
    switch (e) {
      case shell::Edge::Left:
        return w.x - r.x;
      case shell::Edge::Right:
        return r.x + r.w - (w.x + w.w);
      case shell::Edge::Top:
        return r.y + r.h - (w.y + w.h);
      case shell::Edge::Bottom:
        return w.y - r.y;
    }
    return 0;
  }

  // A ratio of 1 is a tenth of the span. On a work area 1920 wide, a cursor 96 from the left edge
  // gives 96 / 192 = 0.5. A cursor beyond the edge, over a panel for example, gives a negative
  // ratio and so still counts as near.
  double ratio(shell::Edge e, Point p) const { return distance(e, p) / (0.1 * span(e)); }
  bool near(shell::Edge e, Point p) const { return ratio(e, p) < 1; }

  bool open(shell::Edge e) const {
    const Rect& f = s_.frame;
    const Point c = s_.cursor;
    Point probe;
    switch (e) {
      case shell::Edge::Left:
        probe = {f.x - kProbe, c.y};
        break;
      case shell::Edge::Right:
        probe = {f.x + f.w + kProbe, c.y};
        break;
      case shell::Edge::Top:
        probe = {c.x, f.y + f.h + kProbe};
        break;
      case shell::Edge::Bottom:
        probe = {c.x, f.y - kProbe};
        break;
    }
    // Without a probe function, an edge counts as open.
    return !s_.display_at || !s_.display_at(probe);
  }

  // How far the cursor came back towards `e` from the farthest point of the drag.
  double back(shell::Edge e) const {
    // Measured from the extreme on the side opposite `e`. A drag that starts at x = 500, reaches
    // 700 and returns to 660 has come back 40 towards the left edge.
    const DragTrack& t = *s_.track;
    const Point c = s_.cursor;
    switch (e) {
      case shell::Edge::Left:
        return t.max.x - c.x;
      case shell::Edge::Right:
        return c.x - t.min.x;
      case shell::Edge::Bottom:
        return t.max.y - c.y;
      case shell::Edge::Top:
        return c.y - t.min.y;
    }
    return 0;
  }

 private:
  const DragScene& s_;
};

// The anchor is the body's lower right corner: the body extends left and, with y upward, up from
// it.
Rect body_rect(Point anchor, double length, bool column) {
  const double w = column ? kBodyThickness : length;
  const double h = column ? length : kBodyThickness;
  return {anchor.x - w, anchor.y, w, h};
}

// Near the cursor, open, not the origin edge; the nearest, earlier in the order on a tie; it
// stands only when the cursor came back towards it.
std::optional<shell::Edge> general_rule(const Edges& edges, const DragScene& s,
                                        std::optional<shell::Edge> left_out) {
  std::optional<shell::Edge> best;
  for (shell::Edge e : kEdgeOrder) {
    if (e == left_out || !edges.near(e, s.cursor) || !edges.open(e)) continue;
    if (!best || edges.ratio(e, s.cursor) < edges.ratio(*best, s.cursor)) best = e;
  }
  if (!best) return std::nullopt;
  // Being nearest isn't enough. A drag that merely ends close to an edge without returning towards
  // it gets no zone, unless the cursor pushes at the frame's border, where any return above 0 will
  // do.
  const double back = edges.back(*best);
  if (back >= kGesture || (edges.frame_distance(*best) <= kAgainst && back > 0)) return best;
  return std::nullopt;
}

std::optional<shell::Edge> choose_edge(const Edges& edges, const DragScene& s, const Rect& body) {
  const Point origin = s.track->origin;
  // An upright body is tested against the side edges and a lying one against bottom and top, to
  // see whether the press began at such an edge.
  const std::array<shell::Edge, 2> across = body.h > body.w
                                                ? std::array{shell::Edge::Left, shell::Edge::Right}
                                                : std::array{shell::Edge::Bottom, shell::Edge::Top};
  std::optional<shell::Edge> from;
  for (shell::Edge e : across) {
    if (edges.near(e, origin) && edges.open(e)) {
      from = e;
      break;
    }
  }
  if (!from) return general_rule(edges, s, std::nullopt);

  const double d0 = edges.distance(*from, origin);
  const double d = edges.distance(*from, s.cursor);
  // Positive when the cursor has moved closer to the starting edge than the press was. Pressed 90
  // away and now 70 away gives 20, just enough to dock there again.
  const double toward = d0 - d;
  if (toward >= kGesture || (edges.frame_distance(*from) <= kAgainst && toward > 0)) return from;
  if (d < d0 + kGesture) {
    // The body already sticks out of another edge that the cursor is near.
    std::optional<shell::Edge> best;
    double most = 0;
    for (shell::Edge e : kEdgeOrder) {
      if (e == *from || !edges.near(e, s.cursor) || !edges.open(e)) continue;
      const double over = edges.overhang(e, body);
      // The largest overhang wins, and on a tie the later edge in the order, unlike in
      // general_rule.
      if (over >= kGesture && (!best || over >= most)) {
        best = e;
        most = over;
      }
    }
    return best;
  }
  // The cursor has gone at least 20 away from the starting edge, so that edge is left out and
  // another one has to earn the drop.
  return general_rule(edges, s, from);
}

}  // namespace

std::optional<Zone> drop_zone(const DragScene& s) {
  const Edges edges(s);
  const Rect body = body_rect(s.anchor, s.column ? s.column_length : s.pill_length, s.column);
  const std::optional<shell::Edge> chosen = choose_edge(edges, s, body);
  if (!chosen) return std::nullopt;
  const shell::Edge e = *chosen;
  const double q = edges.ratio(e, s.cursor);
  const Rect& w = s.work;

  Zone zone{.edge = e, .column = across_x(e)};
  const double length = zone.column ? s.column_length : s.pill_length;
  // An untucked widget that keeps its layout also keeps its place along the edge. After a change
  // of layout, or out of a tuck, the body is centred on the cursor instead.
  const bool same = zone.column == s.column && !s.tucked;
  Rect placed;
  if (zone.column) {
    const double ref_y = same ? s.anchor.y : s.cursor.y - length / 2;
    zone.corner.x = e == shell::Edge::Left ? w.x + 60 : w.x + w.w - 8;
    // The lower limit leaves 8 below the body and the upper one 2 above it. With a work area from
    // 0 to 1000 and a length of 200, the limits for the corner are 8 and 798.
    zone.corner.y = std::round(clamp_to_area(ref_y, w.y + 8, w.y + w.h - length - 2));
    placed = {zone.corner.x - kBodyThickness, zone.corner.y, kBodyThickness, length};
  } else {
    const double ref_x = same ? s.anchor.x : s.cursor.x + length / 2;
    // The anchor is the right end, so the lower limit includes the length: a body 200 long in a
    // work area from 0 to 1920 has limits 208 and 1912.
    zone.corner.x = std::round(clamp_to_area(ref_x, w.x + length + 8, w.x + w.w - 8));
    zone.corner.y = e == shell::Edge::Top ? w.y + w.h - 56 : w.y + 12;
    placed = {zone.corner.x - length, zone.corner.y, length, kBodyThickness};
  }

  // Half of the near range, so 5 % of the span. The corner keeps the untucked place while `pill`
  // gets the tucked one, and this is decided before the check for a widget that is already there.
  if (q < 0.5) {
    zone.tuck = true;
    zone.pill = clamp_widget_position(e, zone.corner.x, zone.corner.y, length, s.faces, w);
    return zone;
  }
  // Less than 4 off on both axes means the drop would change nothing, so no zone is offered and no
  // outline is shown.
  if (same && std::abs(s.anchor.x - zone.corner.x) < kAlreadyThere &&
      std::abs(s.anchor.y - zone.corner.y) < kAlreadyThere) {
    return std::nullopt;
  }
  zone.pill = placed;
  return zone;
}

DragTick capsule_drag_tick(DragTrack& track, Point cursor, bool buttons_down,
                           const std::function<std::optional<Zone>()>& zone_now) {
  // A NaN coordinate leaves the extremes alone. With the other coordinate finite, the distance
  // below is NaN as well and its comparison false, so such a reading can't start a drag.
  if (!std::isnan(cursor.x)) {
    track.min.x = std::min(track.min.x, cursor.x);
    track.max.x = std::max(track.max.x, cursor.x);
  }
  if (!std::isnan(cursor.y)) {
    track.min.y = std::min(track.min.y, cursor.y);
    track.max.y = std::max(track.max.y, cursor.y);
  }
  // Once set, `moved` stays set: returning to the origin doesn't turn the drag back into a click.
  if (std::hypot(cursor.x - track.origin.x, cursor.y - track.origin.y) > kMovedAfter) {
    track.moved = true;
  }

  DragTick tick;
  if (!track.moved && !buttons_down) {
    // A press that never moved changes nothing: it was a click.
    tick.done = true;
    tick.set_outline = true;
    return tick;
  }
  const std::optional<Zone> zone = track.moved ? zone_now() : std::nullopt;

  if (buttons_down) {
    if (cursor != track.last) {
      track.last = cursor;
      track.rest = {};
      tick.set_outline = true;  // hidden while the cursor moves
    } else {
      // Read before this tick's 40 ms are added. After a move, five still ticks bring the rest to
      // 200 ms and the sixth shows the outline; in between, set_outline stays false and the stored
      // outline is untouched.
      const bool rested = track.rest >= kRestBeforeOutline;
      track.rest += kDragTick;
      if (rested) {
        tick.set_outline = true;
        if (zone) tick.outline = zone->pill;
      }
    }
    return tick;
  }
  // `outline` is still empty here, so the release hides the outline whether or not there is a
  // zone.
  tick.done = true;
  tick.set_outline = true;
  tick.dropped = zone;
  return tick;
}

void dock_widget(WidgetDock& dock, const Zone& zone) {
  dock.column = zone.column;
  dock.tucked_edge = zone.tuck ? std::optional<shell::Edge>(zone.edge) : std::nullopt;
  dock.free_position = zone.corner;
  dock.pending_move = zone.corner;
}

}  // namespace orvix_desktop::widget
