// Opening the room-settings dialog over the home window's page, for a room among the cached
// rooms (nothing for any other): a fresh dialog from the cached room and the Shell's session,
// the home window closing it on its CloseRequested. Start-up installs it as the home window's
// `open_room_settings` (program_home_actions.h): the dialog is the room windows' and the page
// the home window's. Main thread, inside an update of the Home.
#pragma once

#include <string_view>

#include "apps/desktop/src/windows/home/home.h"

namespace orvix_desktop::app {

void open_room_settings(home::Home& home, std::string_view room_id, kit::Window& window,
                        kit::Context<home::Home>& cx);

}  // namespace orvix_desktop::app
