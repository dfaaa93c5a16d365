/*
 * Settles whether a press is a click, a drag or a hold by means of flags passed between the
 * handlers: one reads or clears what an earlier one set.
 */
#include "apps/desktop/src/windows/widget/capsule/press_rules.h"

#include <cmath>

namespace orvix_desktop::widget {

namespace {
constexpr double kDragAfter = 4;
}

BodyPress widget_body_press(int click_count, bool tucked) {
  return click_count >= 2 && !tucked ? BodyPress::OpenCallWindow : BodyPress::StartDrag;
}

void press_member_tile(TilePress& press, Point at) { press = {true, at}; }

bool move_over_member_tile(TilePress& press, Point at, bool primary_held) {
  if (!press.pressed) return false;
  if (!primary_held) {
    press.pressed = false;
    return false;
  }
  // Exactly 4 is still a click: a move of (3, 2) is about 3.6 and stays one, (3, 3) is about 4.2
  // and drags.
  if (std::hypot(at.x - press.at.x, at.y - press.at.y) <= kDragAfter) return false;
  // Ends the press, so that a click that follows the drag does not also toggle the bubble.
  press.pressed = false;
  return true;
}

bool click_member_tile(TilePress& press) {
  if (!press.pressed) return false;
  press.pressed = false;
  return true;
}

bool mic_press_starts_hold(bool hold_to_talk, bool muted) { return hold_to_talk && muted; }

bool mic_click_toggles(bool& press_became_hold) {
  if (press_became_hold) {
    press_became_hold = false;
    return false;
  }
  return true;
}

bool face_hover_waits(const std::optional<HoveredControl>& hovered) {
  return !hovered || hovered->kind == HoveredControl::Kind::Member;
}

}  // namespace orvix_desktop::widget
