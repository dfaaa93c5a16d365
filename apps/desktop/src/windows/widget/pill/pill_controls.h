// What the floating widget's controls do when pressed, as updates of the widget view. The
// renders of the tiles, the card and the tab attach them:
//
//   .on_click("mic", [weak](const kit::ClickEvent&, kit::Window&, kit::App& app) {
//     app.update_weak(weak, [](Capsule& c, kit::Context<Capsule>& cx) { click_mic_tile(c, cx); });
//   })
//
// Main thread only. A widget or call that is gone makes the listener do nothing (the weak
// update fails).
#pragma once

#include <string>

#include "apps/desktop/src/windows/widget/capsule/capsule.h"

namespace orvix_desktop::widget {

// A member tile: the press, a move (which may turn it into a drag of the whole widget), the
// click that shows, hides or follows the member's bubble, and the hover that opens the
// member's card after 250 ms.
void press_member_tile(Capsule& capsule, Point at);
void move_over_member_tile(Capsule& capsule, Point at, bool primary_held, kit::Window& window,
                           kit::Context<Capsule>& cx);
void click_member_tile(Capsule& capsule, const std::string& identity, kit::Context<Capsule>& cx);
void hover_member_tile(Capsule& capsule, const std::string& identity, bool entered,
                       kit::Context<Capsule>& cx);

// The member's bubble shown, hidden or followed (the user's own face turns the camera on or
// off). Also what the panel's member rows run.
void toggle_member_bubble(Capsule& capsule, const std::string& identity, kit::Context<Capsule>& cx);

// The mic tile: a press (which starts the hold with hold-to-talk on and the microphone muted)
// and the click (which toggles the microphone unless it ends a hold).
void press_mic_tile(Capsule& capsule, kit::Context<Capsule>& cx);
void click_mic_tile(Capsule& capsule, kit::Context<Capsule>& cx);

}  // namespace orvix_desktop::widget
