// What the presses on the widget's controls decide: the body's press (drag, or a double click
// that asks for the call window), a member tile's press that turns into a drag or stays a
// click, the mic tile's press that may become a hold, and the face hover that waits to open a
// member's card.
//
// Pure; the listeners apply the outcome to the widget and the call on the main thread.
#pragma once

#include <cstdint>
#include <optional>

#include "apps/desktop/src/windows/widget/capsule/capsule_model.h"

namespace orvix_desktop::widget {

enum class BodyPress : std::uint8_t { StartDrag, OpenCallWindow };
// A primary press on the body: a double click on an untucked widget asks for the call window;
// anything else (a double click on a tucked one too) starts the drag.
[[nodiscard]] BodyPress widget_body_press(int click_count, bool tucked);

// A press on a member tile that has not yet turned into a drag.
struct TilePress {
  bool pressed = false;
  Point at;  // where it was pressed, window coordinates
};

void press_member_tile(TilePress& press, Point at);
// A move over the tile: true when the press turns into a drag of the whole widget (primary
// button held and more than 4 away from the press). A move without the button ends the press.
[[nodiscard]] bool move_over_member_tile(TilePress& press, Point at, bool primary_held);
// A click on the tile: true when it toggles the member's bubble (the press did not turn into a
// drag and was not ended).
[[nodiscard]] bool click_member_tile(TilePress& press);

// A press on the mic tile starts the hold task only with hold-to-talk on and the mic muted.
[[nodiscard]] bool mic_press_starts_hold(bool hold_to_talk, bool muted);
// A click on the mic tile: false when it ends a press that became a hold (the click is
// swallowed and the flag cleared); true when it toggles the microphone.
[[nodiscard]] bool mic_click_toggles(bool& press_became_hold);

// Entering a face starts the 250 ms wait for its card only while no fixed card is open.
[[nodiscard]] bool face_hover_waits(const std::optional<HoveredControl>& hovered);

}  // namespace orvix_desktop::widget
