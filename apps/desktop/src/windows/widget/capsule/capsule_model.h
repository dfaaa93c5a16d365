// The floating call widget's own values: where a dropped widget goes (`Zone`), which of its
// cards is open (`HoveredControl`), where its anchor is, and the bookkeeping of the outline
// window that previews a drop.
//
// The widget view keeps these on the main thread; the functions here only decide, so they run
// without a display. Logical units, y upward; the anchor is the bottom-right corner of the body.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "apps/desktop/src/state/shell/dock_edge.h"
#include "platform/linux/window/geometry.h"

namespace orvix_desktop::widget {

using orvix_linux::window::Rect;

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Where a dropped widget goes.
struct Zone {
  shell::Edge edge = shell::Edge::Left;
  bool tuck = false;    // only a tab stays visible at that edge
  bool column = false;  // upright at Left and Right, lying at Top and Bottom
  Point corner;         // the new anchor
  Rect pill;            // what the outline previews: the body at its new place, or the tab
  friend bool operator==(const Zone&, const Zone&) = default;
};

[[nodiscard]] const char* edge_name(shell::Edge edge);
// "Rect { x: 1.0, y: 2.5, w: 3.0, h: 4.0 }"
[[nodiscard]] std::string rect_debug(const Rect& r);
// "Zone { edge: Left, tuck: false, column: true, corner: (60.0, 300.0), pill: Rect { ... } }",
// the form logged at a drop.
[[nodiscard]] std::string zone_debug(const Zone& z);
inline std::ostream& operator<<(std::ostream& os, const Zone& z) { return os << zone_debug(z); }

// Which card or popover of the widget is open. The kind's number is its index in this order.
struct HoveredControl {
  enum class Kind : std::uint8_t {
    More,
    People,
    Member,  // the card of one participant, named by `identity`
    Recording,
    RecordMenu,
    TranscribeMenu,
    Captions,
  };
  Kind kind = Kind::More;
  std::string identity;  // for Member only

  [[nodiscard]] static HoveredControl member(std::string identity) {
    return {Kind::Member, std::move(identity)};
  }
  [[nodiscard]] int index() const { return static_cast<int>(kind); }
  // Same kind, and for Member the same identity byte for byte.
  friend bool operator==(const HoveredControl& a, const HoveredControl& b) {
    return a.kind == b.kind && (a.kind != Kind::Member || a.identity == b.identity);
  }
};

// The control's new value when its button toggles `value`: cleared when it was open, else set.
[[nodiscard]] std::optional<HoveredControl> toggle_hover(
    const std::optional<HoveredControl>& current, const HoveredControl& value);

// What a change of the hovered control asks of the widget. The tile-hover task is dropped on
// every change, whatever this says.
struct HoverChange {
  bool notify = false;           // render again
  bool start_hint_task = false;  // spawn the hover-hint task into its empty slot
};

// Stores `value` unless it equals the current one; `hint_task_running` tells whether the
// hover-hint slot holds a task.
HoverChange set_capsule_hover(std::optional<HoveredControl>& current,
                              std::optional<HoveredControl> value, bool hint_task_running);

// The anchor of a widget: the stored one when known, else from the window's logical bounds and
// the anchor's offsets inside the window (from its top-left corner, y downward).
[[nodiscard]] Point widget_anchor(bool anchor_known, Point anchor, const Rect& bounds,
                                  std::pair<float, float> offsets);

// The outline window's state as far as placing it goes.
struct OutlineState {
  bool has_window = false;
  bool opening = false;      // an opening was asked for and not yet reported
  std::optional<Rect> rect;  // where it should show; none hides it
  bool shown = false;        // the last placement sent showed it
  Rect sent;                 // the rectangle of that placement
};

struct OutlineStep {
  enum class Kind : std::uint8_t { Nothing, Open, Place, Hide };
  Kind kind = Kind::Nothing;
  Rect rect;            // Place: where; Hide: all zero
  double radius = 8.0;  // corner radius of the placement
  friend bool operator==(const OutlineStep&, const OutlineStep&) = default;
};

// Corner radius of the outline: a tab's small one, else the body's.
[[nodiscard]] double outline_corner_radius(const Rect& r);

// What to send for the outline now; updates `state` as if it were sent. Open asks the caller to
// defer the opening of the window (once: later calls wait for its report).
OutlineStep sync_outline(OutlineState& state);

}  // namespace orvix_desktop::widget
