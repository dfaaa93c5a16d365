/*
 * Registers the call, screen, fullscreen and transcript window views and the widget's behaviour
 * with the App, one call per module. The widget's own view is registered separately by the
 * application.
 */
#include "apps/desktop/src/app/built_views.h"

#include "apps/desktop/src/windows/call_window/call_window_view.h"
#include "apps/desktop/src/windows/transcript/transcript_window.h"
#include "apps/desktop/src/windows/widget/capsule_behaviour.h"
#include "apps/desktop/src/windows/fullscreen/fullscreen.h"
#include "apps/desktop/src/windows/screen_window/screen_window.h"

namespace orvix_desktop::app {

void register_built_views(kit::App& app, call_window::CallWindowHooks regular_hooks) {
  // Only the call window takes the hooks, so they can be moved here.
  call_window::register_call_window_view(app, std::move(regular_hooks));
  screen_window::register_screen_window_view(app);
  fullscreen::register_fullscreen_view(app);
  transcript::register_transcript_window_view(app);
  // The floating widget's tasks, drag and menu, ready for when its view opens.
  widget::register_capsule_behaviour(app);
}

}  // namespace orvix_desktop::app
