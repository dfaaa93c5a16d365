/*
 * Starts from the home window's default actions and replaces three of them, keeping the default
 * call-window action as a fallback.
 */
#include "apps/desktop/src/app/program_home_actions.h"

#include "apps/desktop/src/app/room_settings_opening.h"
#include "apps/desktop/src/windows/call_window/call_window_view.h"
#include "apps/desktop/src/windows/rooms/room_access.h"

namespace orvix_desktop::app {

home::HomeActions program_home_actions() {
  home::HomeActions actions = home::default_home_actions();
  actions.open_room_access = rooms::open_room_access_window;
  actions.open_room_settings = app::open_room_settings;
  // The default is moved into the lambda before the field is overwritten, so it stays callable as
  // `ask`.
  actions.show_call_window = [ask = std::move(actions.show_call_window)](
                                 kit::App& app, kit::Entity<call::Call> call) {
    if (!call_window::bring_call_window_forward(app, call)) ask(app, call);
  };
  return actions;
}

}  // namespace orvix_desktop::app
