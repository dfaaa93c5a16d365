/*
 * Computes the widget window's size and the anchor's place in it, then whether the window has to
 * move. widget_window_layout picks one of three layouts: the tucked tab, the standing column or
 * the lying pill. Its result is compared by decide_widget_move with the window's bounds when
 * tucked, or with the values last sent when free.
 */
#include "apps/desktop/src/windows/widget/capsule/window_layout.h"

#include <algorithm>
#include <cmath>

#include "apps/desktop/src/windows/widget/capsule/widget_geometry.h"

namespace orvix_desktop::widget {

float side_width(const std::optional<widget::PanelMode>& hint, bool caption) {
  float width = 0;
  if (hint) {
    using K = widget::PanelMode::Kind;
    width = hint->kind == K::More ? 216 : hint->kind == K::People ? 252 : 300;
  }
  // A caption widens the narrower cards' side: the menu's 216 becomes 300.
  if (caption) width = std::max(width, 300.0f);
  return width;
}

namespace {

WindowLayout tucked_layout(const LayoutInput& in) {
  const Rect tab = widget::clamp_widget_position(*in.tucked, in.free_position.x, in.free_position.y,
                                                 in.length, in.faces, in.work);
  WindowLayout out;
  out.width = static_cast<float>(tab.w);
  out.height = static_cast<float>(tab.h);
  // Offsets equal to the full size put the anchor at the tab's bottom-right corner.
  out.offset_x = out.width;
  out.offset_y = out.height;
  out.anchor = {tab.x + tab.w, tab.y};
  return out;
}

WindowLayout column_layout(const LayoutInput& in) {
  WindowLayout out;
  out.anchor = in.anchor;
  // Compares the body's centre with the middle of the work area. With a work area from 0 to 1920
  // and the anchor at 60, the centre is 34, so the side goes right.
  out.side_right = in.work.x + in.work.w / 2 > in.anchor.x - kBodyThickness / 2;
  out.card_above = true;
  out.extras_above = true;
  float side_height = in.hint ? in.card + 2 : 0;
  // Below a card the caption needs its gap too, alone just its box: a card of 200 gives 202 + 38 =
  // 240, no card gives 30.
  if (in.caption) side_height += side_height > 0 ? kCaptionSlot : kCaptionHeight;
  const float side = side_width(in.hint, in.caption);
  out.width = side > 0 ? kBodyThickness + kBodyGap + side : kBodyThickness;
  out.height = std::max(in.length, side_height);
  out.offset_x = out.side_right ? kBodyThickness : out.width;
  out.offset_y = out.height;
  return out;
}

WindowLayout pill_layout(const LayoutInput& in) {
  WindowLayout out;
  out.anchor = in.anchor;
  // With y upward and the anchor at the body's bottom, the space below needs no allowance for the
  // thickness, while the space above does.
  const double room_below = in.anchor.y - in.work.y;
  const double room_above = in.work.y + in.work.h - in.anchor.y - kBodyThickness;
  const float caption = in.caption ? kCaptionSlot : 0;
  // Bubbles count only towards choosing the side; the window's own height grows by the caption and
  // card alone.
  const float need = (in.bubble_height > 0 ? in.bubble_height + kBodyGap : 0) + caption;
  // Below is chosen only if it has room and above has not. A bubble of 120 with a caption needs
  // 166; with 300 below and 100 above, the extras go below.
  out.extras_above = room_below < need || need <= room_above;
  // Adds the card's border of 2 and the gap of 8.
  const float card = in.hint ? in.card + 10 : 0;
  float above = 0;
  float below = 0;
  if (card == 0) {
    out.card_above = false;
    (out.extras_above ? above : below) += caption;
  } else if (need == 0) {
    out.card_above = room_above >= card + 4;
    (out.card_above ? above : below) += card;
  } else if (out.extras_above) {
    // The card takes the free side below when it fits with 12 to spare, otherwise it stacks above
    // with the extras.
    out.card_above = card + 12 > room_below;
    above += caption;
    (out.card_above ? above : below) += card;
  } else {
    out.card_above = room_above >= card + 4;
    below += caption;
    (out.card_above ? above : below) += card;
  }
  out.width = in.length;
  out.height = above + kBodyThickness + below;
  out.offset_x = in.length;
  out.offset_y = above + kBodyThickness;
  return out;
}

bool near(double a, double b) { return std::abs(a - b) <= 1; }

}  // namespace

WindowLayout widget_window_layout(const LayoutInput& in) {
  if (in.tucked) return tucked_layout(in);
  return in.column ? column_layout(in) : pill_layout(in);
}

MoveDecision decide_widget_move(const MoveInput& in) {
  using K = MoveDecision::Kind;
  if (in.tucked) {
    // With y upward, bounds.y is the bottom edge: the anchor plus offset_y gives the top, and the
    // height is taken off.
    const bool in_place = near(in.bounds.x, in.anchor.x - in.offset_x) &&
                          near(in.bounds.y, in.anchor.y + in.offset_y - in.height) &&
                          near(in.bounds.w, in.width) && near(in.bounds.h, in.height);
    // A pending move or a known anchor forces the move even if the tab is already in place.
    return {!in.had_pending && !in.anchor_known && in_place ? K::Nothing : K::Move};
  }
  if (in.anchor_known) return {K::Move};
  const bool same = in.width == in.sent_width && in.height == in.sent_height &&
                    in.offset_x == in.sent_offset_x && in.offset_y == in.sent_offset_y;
  return {same ? K::Nothing : K::Place};
}

float caption_width(bool column, float length, float window_width) {
  // The 60 is the body's thickness of 52 plus the gap of 8.
  return column ? window_width - 60 : std::min(length, kCaptionMaxWidth);
}

}  // namespace orvix_desktop::widget
