/*
 * Checks that the window still exists, then leaves the activation to a deferred step, whose result
 * is dropped because the window may close before it runs.
 */
#include "apps/desktop/src/call_window_shell/activate_call_window.h"

#include "platform/kit/window.h"

namespace orvix_desktop::call_window_shell {

std::expected<void, kit::Error> activate_call_window(kit::App& app, kit::AnyWindowHandle window) {
  if (!app.window(window.id())) {
    return std::unexpected(kit::Error{kit::Error::Kind::WindowNotFound, "window not found"});
  }
  app.defer([window](kit::App& a) {
    (void)a.update_window(window, [](kit::Window& w, kit::App&) { w.activate(); });
  });
  return {};
}

}  // namespace orvix_desktop::call_window_shell
