// Operations that other parts of the program run on the open home windows: after a room action,
// after a kept room, after a call ended, and the home window's closing and coming forward.
//
// Main thread, outside any update of a Home. A window that went away in between is skipped
// without a word.
#pragma once

#include <string>

#include "platform/kit/app/window_handle.h"

namespace kit {
class App;
}

namespace orvix_desktop::home {

// Every home window: the Rooms list and the room's page.
void select_room_in_home(kit::App& app, const std::string& room_id);
// Every home window: forgets the closed room.
void forget_room_in_homes(kit::App& app, const std::string& room_id);
// Every home window: the kept room's page, with its settings dialog open.
void open_kept_room_in_home(kit::App& app, const std::string& room_id);
// Every home window: the newest past call; `activate` also brings the window to the front.
void show_newest_call_in_home(kit::App& app, bool activate);
// Brings `window` to the front when it is a home window.
void activate_home_window(kit::App& app, kit::AnyWindowHandle window);

}  // namespace orvix_desktop::home
