/*
 * Looks up a screen's floating window in the call's record and activates it, in a deferred step
 * that does nothing if the call or the window is gone.
 */
#include "apps/desktop/src/windows/window_manager/focus_screen_window.h"

#include <optional>
#include <utility>

#include "apps/desktop/src/windows/window_manager/call_window_manager.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::window_manager {

void focus_screen_window(kit::App& app, call::ScreenKey key, kit::WeakEntity<call::Call> call) {
  // Deferred so that the Call is read outside any update in progress.
  app.defer([key = std::move(key), call = std::move(call)](kit::App& app) {
    const std::optional<kit::Entity<call::Call>> strong = call.upgrade();
    if (!strong) return;
    const CallWindows& record = recorded_windows(app.read(*strong));
    // Only floating windows are searched; a screen shown fullscreen is not found here.
    const auto it = record.screen_windows.find(key);
    if (it == record.screen_windows.end()) return;
    const kit::AnyWindowHandle window = it->second;
    // A window that has closed meanwhile is not found: nothing happens.
    (void)app.update_window(window, [](kit::Window& w, kit::App&) { w.activate(); });
  });
}

}  // namespace orvix_desktop::window_manager
