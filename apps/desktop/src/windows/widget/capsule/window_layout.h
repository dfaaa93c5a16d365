// The floating widget's window layout for one render: how large its window is, where the
// anchor (the body's bottom-right corner) sits inside it, on which side the card, the caption
// line and the bubbles go, and whether the window must move.
//
// The body is 52 thick. A tucked widget is only its tab. A column stands at a left or right edge
// with a side area (card above caption) towards the display's middle. A pill puts the caption
// and bubbles above the body unless only below has room, and its card where it fits.
//
// Logical units, y upward; offsets inside the window are from its top-left corner, y downward.
// Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "apps/desktop/src/state/shell/dock_edge.h"
#include "apps/desktop/src/windows/widget/capsule/capsule_model.h"
#include "apps/desktop/src/windows/widget/capsule/widget_geometry.h"
#include "apps/desktop/src/windows/widget/capsule/widget_summary.h"

namespace orvix_desktop::widget {

inline constexpr float kBodyGap = 8;       // between the body and its card or side area
inline constexpr float kCaptionSlot = 38;  // the caption box (30) and its gap
inline constexpr float kCaptionHeight = 30;
inline constexpr float kCaptionMaxWidth = 420;

// The column's side area width: 216 for the menu, 252 for the People card, 300 for any other
// card and for a caption; 0 without either.
[[nodiscard]] float side_width(const std::optional<widget::PanelMode>& hint, bool caption);

struct LayoutInput {
  bool column = false;
  std::optional<shell::Edge> tucked;
  Point anchor;         // the anchor before this render's layout
  Rect work;            // work area of the window's display (or the window's bounds)
  float length = 0;     // the body's length for the layout
  int faces = 0;        // dots of a tucked tab
  Point free_position;  // where a tucked widget belongs
  std::optional<widget::PanelMode> hint;
  float card = 0;           // the hint's card height, without its border
  bool caption = false;     // the summary has a caption line
  float bubble_height = 0;  // the tallest docked bubble of the pill, 0 without
};

struct WindowLayout {
  float width = 0;
  float height = 0;
  float offset_x = 0;  // the anchor inside the window
  float offset_y = 0;
  Point anchor;  // changed only for a tucked widget (its tab's bottom-right corner)
  bool card_above = false;
  bool extras_above = false;
  bool side_right = false;
  friend bool operator==(const WindowLayout&, const WindowLayout&) = default;
};

[[nodiscard]] WindowLayout widget_window_layout(const LayoutInput& in);

// How the render moves the widget window.
struct MoveDecision {
  enum class Kind : std::uint8_t {
    Nothing,
    Move,   // put the anchor offsets on the anchor (a drop, untuck or a tucked tab)
    Place,  // resize, keeping the anchor's screen spot from the old offsets to the new ones
  };
  Kind kind = Kind::Nothing;
  friend bool operator==(const MoveDecision&, const MoveDecision&) = default;
};

struct MoveInput {
  bool tucked = false;
  bool anchor_known = false;  // after a pending move was taken
  bool had_pending = false;   // this render took a pending move
  Rect bounds;                // the window's logical bounds now
  Point anchor;
  float width = 0, height = 0, offset_x = 0, offset_y = 0;  // the new layout
  float sent_width = 0, sent_height = 0, sent_offset_x = 0, sent_offset_y = 0;
};

[[nodiscard]] MoveDecision decide_widget_move(const MoveInput& in);

// The caption box's width: pill, up to the body's length and 420; column, the window less 60.
[[nodiscard]] float caption_width(bool column, float length, float window_width);

}  // namespace orvix_desktop::widget
