/*
 * Builds the buttons for a room that is not kept, in display order: "Keep as room" first, then
 * "Call again". The second one takes its form from the Home's current call: with none it gets a
 * click handler, otherwise it is a faded element with a tooltip.
 */
#include "apps/desktop/src/windows/home/past_call_actions.h"

#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/tooltip.h"
#include "apps/desktop/src/windows/home/click_operations.h"

namespace orvix_desktop::home {

std::vector<kit::Element> past_call_actions(const Home& home, std::string_view room_id,
                                            std::string title, bool one_time) {
  std::vector<kit::Element> actions;
  kit::Element keep =
      ui::button("keep", "Keep as room", ui::Icon::Plus, ui::ButtonStyle::Secondary, false);
  ui::with_tooltip(std::move(keep), "Save this link; your Quick call becomes reusable");
  // Copies the title, because the "Call again" branch below still needs it and moves it away.
  keep.on_click(keep_as_room_on_click(std::string(room_id), title));
  actions.push_back(std::move(keep));

  if (!home.call_watch) {
    actions.push_back(
        ui::button("again", "Call again", ui::Icon::Phone, ui::ButtonStyle::Primary, false)
            .on_click(call_again_on_click(std::string(room_id), std::move(title), one_time)));
  } else {
    // No click handler is attached here, so a press cannot start a second call; the tooltip tells
    // whether the current call is in this room or another.
    kit::Element again =
        ui::button_element("again", "Call again", ui::Icon::Phone, ui::ButtonStyle::Primary, false);
    again.opacity(0.4f);
    ui::with_tooltip(std::move(again), home.call_watch->state.room_id == room_id
                                           ? "You're in this call"
                                           : "You're in a call; leave it first");
    actions.push_back(std::move(again));
  }
  return actions;
}

}  // namespace orvix_desktop::home
