/*
 * Holds the widget's decisions as functions on plain values: toggling and setting the hovered
 * control, finding the anchor, choosing the outline's next step, and writing zones as text for the
 * log. The caller carries out what they return.
 */
#include "apps/desktop/src/windows/widget/capsule/capsule_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orvix_desktop::widget {

namespace {

// The shortest text that reads back as `v`, with ".0" on whole numbers.
std::string float_debug(double v) {
  // Handled first, since the text "inf" has neither a point nor an "e" and would otherwise gain
  // ".0".
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, res.ptr);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

const char* edge_name(shell::Edge edge) {
  switch (edge) {
    case shell::Edge::Left:
      return "Left";
    case shell::Edge::Right:
      return "Right";
    case shell::Edge::Top:
      return "Top";
    case shell::Edge::Bottom:
      return "Bottom";
  }
  return "Left";
}

std::string rect_debug(const Rect& r) {
  return "Rect { x: " + float_debug(r.x) + ", y: " + float_debug(r.y) + ", w: " + float_debug(r.w) +
         ", h: " + float_debug(r.h) + " }";
}

std::string zone_debug(const Zone& z) {
  return std::string("Zone { edge: ") + edge_name(z.edge) +
         ", tuck: " + (z.tuck ? "true" : "false") + ", column: " + (z.column ? "true" : "false") +
         ", corner: (" + float_debug(z.corner.x) + ", " + float_debug(z.corner.y) +
         "), pill: " + rect_debug(z.pill) + " }";
}

// With the card of member "a" open, toggling "b" switches to "b"; toggling "a" again closes it.
std::optional<HoveredControl> toggle_hover(const std::optional<HoveredControl>& current,
                                           const HoveredControl& value) {
  if (current == value) return std::nullopt;
  return value;
}

HoverChange set_capsule_hover(std::optional<HoveredControl>& current,
                              std::optional<HoveredControl> value, bool hint_task_running) {
  HoverChange change;
  if (!value && !current) return change;
  if (value != current) {
    current = value;
    change.notify = true;
  }
  // Independent of `notify`: setting the control that is already open still asks for a task when
  // none runs.
  change.start_hint_task = value.has_value() && !hint_task_running;
  return change;
}

Point widget_anchor(bool anchor_known, Point anchor, const Rect& bounds,
                    std::pair<float, float> offsets) {
  if (anchor_known) return anchor;
  // The offset counts downward from the top edge, y + h. Bounds at (100, 200) with height 80 and
  // offsets (300, 80) give (400, 200).
  return {bounds.x + offsets.first, bounds.y + bounds.h - offsets.second};
}

double outline_corner_radius(const Rect& r) { return std::min(r.w, r.h) <= 18.5 ? 8.0 : 26.0; }

OutlineStep sync_outline(OutlineState& state) {
  if (state.rect) {
    const Rect r = *state.rect;
    if (state.shown && state.sent == r) return {};
    if (!state.has_window) {
      // `shown` and `sent` stay untouched while the window opens, so the first call after
      // `has_window` is set goes on to place it.
      if (state.opening) return {};
      state.opening = true;
      return {OutlineStep::Kind::Open};
    }
    state.shown = true;
    state.sent = r;
    return {OutlineStep::Kind::Place, r, outline_corner_radius(r)};
  }
  // A rectangle cleared before anything was placed needs no hide.
  if (!state.shown || !state.has_window) return {};
  state.shown = false;
  return {OutlineStep::Kind::Hide, Rect{}, 8.0};
}

}  // namespace orvix_desktop::widget
