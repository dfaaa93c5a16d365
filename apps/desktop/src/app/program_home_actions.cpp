#include "apps/desktop/src/app/program_home_actions.h"

#include "apps/desktop/src/app/room_settings_opening.h"
#include "apps/desktop/src/windows/rooms/room_access.h"

namespace orvix_desktop::startup {

home::HomeActions program_home_actions() {
  home::HomeActions actions = home::default_home_actions();
  actions.open_room_access = rooms::open_room_access_window;
  actions.open_room_settings = rooms::open_room_settings;
  return actions;
}

}  // namespace orvix_desktop::startup
