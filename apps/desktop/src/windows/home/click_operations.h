// The presses the pages inside the home window (and the settings window) attach: each holds its
// data by value and runs once per click. Main thread.
#pragma once

#include <string>

#include "platform/kit/interactivity.h"

namespace orvix_desktop::home {

// A call in the saved room.
[[nodiscard]] kit::MouseListener<kit::ClickEvent> join_room_on_click(std::string room_id);
// Writes `text` to the clipboard as one plain-text entry.
[[nodiscard]] kit::MouseListener<kit::ClickEvent> copy_to_clipboard_on_click(std::string text);
// The room-access window for the room.
[[nodiscard]] kit::MouseListener<kit::ClickEvent> open_room_access_on_click(std::string room_id);
// Opens a web address with the desktop's default handler; only http and https addresses.
[[nodiscard]] kit::MouseListener<kit::ClickEvent> open_url_on_click(std::string url);
// "Keep as room" and "Call again" of a past call.
[[nodiscard]] kit::MouseListener<kit::ClickEvent> keep_as_room_on_click(std::string room_id,
                                                                        std::string name);
[[nodiscard]] kit::MouseListener<kit::ClickEvent> call_again_on_click(std::string room_id,
                                                                      std::string name,
                                                                      bool one_time);

// Whether `url` may be handed to the desktop's handler: http:// or https:// with a host.
[[nodiscard]] bool is_web_address(std::string_view url);

}  // namespace orvix_desktop::home
