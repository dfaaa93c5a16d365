// The presses the pages inside the home window attach: each holds its data by value and runs
// once per click. Main thread. Opening a web address and copying a text are
// ui/open_and_copy_clicks.h.
#pragma once

#include <string>

#include "platform/kit/elements/interactivity.h"

namespace orvix_desktop::home {

// A call in the saved room.
[[nodiscard]] kit::MouseListener<kit::ClickEvent> join_room_on_click(std::string room_id);
// The room-access window for the room.
[[nodiscard]] kit::MouseListener<kit::ClickEvent> open_room_access_on_click(std::string room_id);
// "Keep as room" and "Call again" of a past call.
[[nodiscard]] kit::MouseListener<kit::ClickEvent> keep_as_room_on_click(std::string room_id,
                                                                        std::string name);
[[nodiscard]] kit::MouseListener<kit::ClickEvent> call_again_on_click(std::string room_id,
                                                                      std::string name,
                                                                      bool one_time);

}  // namespace orvix_desktop::home
