/*
 * Connects the call's windows to the code that opens them. Registration stores an opener for the
 * call window and lets the screen, fullscreen, transcript and capsule modules register their own
 * parts. When the stored opener runs, it builds the view with its own copy of the hooks and starts
 * a detached clock task that holds the view only weakly.
 */
#include "apps/desktop/src/call_windows/built_views.h"

#include "apps/desktop/src/call_window/regular.h"
#include "apps/desktop/src/call_windows/call_window_views.h"
#include "apps/desktop/src/speech/transcript_window.h"
#include "apps/desktop/src/widget/capsule_behaviour.h"
#include "apps/desktop/src/windows/fullscreen/fullscreen.h"
#include "apps/desktop/src/windows/screen_window/screen_window.h"
#include "platform/kit/task.h"
#include "platform/kit/window.h"

namespace orvix_desktop::call_windows {
namespace {

// Re-renders the call window every second until the view is gone.
kit::Task<void> tick_regular_clock(kit::App& app, kit::WeakEntity<regular::Regular> view) {
  // Sleeping comes first, since opening already renders the view. A closed view is noticed at the
  // next tick, so the task can outlast it by up to one second.
  for (;;) {
    co_await kit::sleep(app.executor(), kRegularClockTick);
    const bool alive = app.update_weak(
        view, [](regular::Regular&, kit::Context<regular::Regular>& cx) { cx.notify(); });
    if (!alive) co_return;
  }
}

std::expected<kit::AnyWindowHandle, kit::Error> open_regular(
    kit::App& app, const kit::WindowOptions& options, const CallWindowArgs& args,
    const regular::CallWindowHooks& hooks) {
  // Filled by the builder lambda while the window opens, so it is read only once opening has
  // succeeded.
  std::optional<kit::WeakEntity<regular::Regular>> view;
  auto opened = app.open_window<regular::Regular>(options, [&](kit::Window&, kit::App& a) {
    auto entity = a.insert(regular::Regular{.call = args.call, .hooks = hooks});
    view = entity.downgrade();
    return entity;
  });
  if (!opened) return std::unexpected(opened.error());
  app.spawn(tick_regular_clock(app, *view)).detach();
  return opened->any();
}

}  // namespace

void register_built_views(kit::App& app, regular::CallWindowHooks regular_hooks) {
  // The closure owns the hooks because the opener runs long after this call returns.
  call_window_views(app).regular = [hooks = std::move(regular_hooks)](
                                       kit::App& a, const kit::WindowOptions& options,
                                       const CallWindowArgs& args) {
    return open_regular(a, options, args, hooks);
  };
  screen_window::register_screen_window_view(app);
  fullscreen::register_fullscreen_view(app);
  speech::register_transcript_window_view(app);
  // The floating widget's tasks, drag and menu, ready for when its view opens.
  capsule::register_capsule_behaviour(app);
}

}  // namespace orvix_desktop::call_windows
