// The home window's actions as this program runs them: the home window's own
// (home::default_home_actions) with what only other windows can do: the room-access window
// and the room-settings dialog (rooms), and the call pill bringing the call's open window
// forward before it asks the call for one (the call window). Set-up installs them.
//
// Main thread.
#pragma once

#include "apps/desktop/src/windows/home/home_actions.h"

namespace orvix_desktop::app {

[[nodiscard]] home::HomeActions program_home_actions();

}  // namespace orvix_desktop::app
