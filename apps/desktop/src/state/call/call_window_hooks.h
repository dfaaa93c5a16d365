// What the call's windows (the call window, and the floating widget's menu and cards) ask of
// the application around the call: the windows they open and the texts that other parts of the
// program own. Start-up fills them (app/program_call_hooks.h); every hook is optional, and a
// missing one hides its control's effect (the control stays).
#pragma once

#include <functional>
#include <string>

#include "apps/desktop/src/state/call/call.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call {

struct CallWindowHooks {
  // The room's link as the call copies it, and copying it (which marks the call's link copied).
  std::function<std::string(const call::Call&)> room_link;
  std::function<void(kit::App&, const kit::Entity<call::Call>&)> copy_link;
  std::function<void(kit::App&)> open_settings;
  std::function<void(kit::App&, std::string room)> open_room_access;
  std::function<void(kit::App&)> show_home;
  std::function<void(kit::App&)> leave_held_call;
  // The data-usage line of the People tab's footer.
  std::function<std::string(kit::App&, const call::Call&)> data_usage_text;
  // Brings the floating window of one of the call's shared screens to the front (a click on
  // its badge in the widget).
  std::function<void(kit::App&, ScreenKey, kit::WeakEntity<Call>)> focus_screen_window;
};

}  // namespace orvix_desktop::call
