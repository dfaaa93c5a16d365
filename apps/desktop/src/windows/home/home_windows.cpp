/*
 * Reaches the open home windows from elsewhere in the program by walking the app's window list and
 * running an update on each window that holds a Home. The room and call operations share one
 * template helper, so they apply to every home window alike, while activation by handle addresses
 * a single window. State changes land in the Home itself.
 */
#include "apps/desktop/src/windows/home/home_windows.h"

#include "apps/desktop/src/windows/home/home.h"
#include "apps/desktop/src/windows/home/home_actions.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::home {
namespace {

// Runs `fn` inside an update of each Home and passes over windows of other kinds. The update's
// result is dropped, so one that fails does not stop the loop.
template <class F>
void each_home(kit::App& app, F fn) {
  for (const kit::AnyWindowHandle& handle : app.windows()) {
    if (!handle.is<Home>()) continue;
    (void)app.update_window(
        kit::WindowHandle<Home>(handle.id()),
        [&](Home& home, kit::Window& window, kit::Context<Home>& cx) { fn(home, window, cx); });
  }
}

}  // namespace

void select_room_in_home(kit::App& app, const std::string& room_id) {
  each_home(app, [&](Home& home, kit::Window&, kit::Context<Home>& cx) {
    home.side_tab = SideTab::Rooms;
    select_home_page(home, room_id, PageKind::Room, std::nullopt, cx);
    cx.notify();
  });
}

void forget_room_in_homes(kit::App& app, const std::string& room_id) {
  each_home(app, [&](Home& home, kit::Window&, kit::Context<Home>& cx) {
    forget_room_in_home(home, room_id, cx);
  });
}

void open_kept_room_in_home(kit::App& app, const std::string& room_id) {
  // Selects the room first, in a pass of its own, so its page is already chosen when the second
  // pass opens the settings over it.
  select_room_in_home(app, room_id);
  each_home(app, [&](Home& home, kit::Window& window, kit::Context<Home>& cx) {
    home_actions(app).open_room_settings(home, room_id, window, cx);
  });
}

void show_newest_call_in_home(kit::App& app, bool activate) {
  each_home(app, [&](Home& home, kit::Window& window, kit::Context<Home>& cx) {
    show_newest_call(home, cx);
    cx.notify();
    if (activate) window.activate();
  });
}

void activate_home_window(kit::App& app, kit::AnyWindowHandle window) {
  if (!window.is<Home>()) return;
  // The lookup gives null for a window that is no longer there, and then nothing happens.
  if (kit::Window* w = app.window(window.id())) w->activate();
}

}  // namespace orvix_desktop::home
