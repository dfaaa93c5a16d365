/*
 * Puts an opener for the call window into the view registry and finds an open window by its call.
 * When the opener runs, it creates the view inside the new window, keeps a weak handle to it and
 * starts a clock task on that handle. The task notifies the view at each tick and ends itself once
 * the view is gone.
 */
#include "apps/desktop/src/windows/call_window/call_window_view.h"

#include "apps/desktop/src/state/call/call_window_views.h"
#include "platform/kit/app/app.h"
#include "platform/kit/async/task.h"
#include "platform/kit/app/window.h"
#include "platform/kit/app/window_lookup.h"

namespace orvix_desktop::call_window {
namespace {

// Re-renders the call window every second until the view is gone.
kit::Task<void> tick_regular_clock(kit::App& app, kit::WeakEntity<Regular> view) {
  for (;;) {
    // Sleeps before it notifies, since the window has just been drawn. After the view goes, the
    // task lives until its next tick at most.
    co_await kit::sleep(app.executor(), kRegularClockTick);
    const bool alive =
        app.update_weak(view, [](Regular&, kit::Context<Regular>& cx) { cx.notify(); });
    if (!alive) co_return;
  }
}

std::expected<kit::AnyWindowHandle, kit::Error> open_regular(kit::App& app,
                                                             const kit::WindowOptions& options,
                                                             const call::CallWindowArgs& args,
                                                             const CallWindowHooks& hooks) {
  // Filled in by the builder below, which runs while the window opens; a failed open returns
  // before it is read.
  std::optional<kit::WeakEntity<Regular>> view;
  auto opened = app.open_window<Regular>(options, [&](kit::Window&, kit::App& a) {
    auto entity = a.insert(Regular{.call = args.call, .hooks = hooks});
    view = entity.downgrade();
    return entity;
  });
  if (!opened) return std::unexpected(opened.error());
  app.spawn(tick_regular_clock(app, *view)).detach();
  return opened->any();
}

}  // namespace

bool bring_call_window_forward(kit::App& app, const kit::Entity<call::Call>& call) {
  return kit::raise_window<Regular>(app, [&](const Regular& view) { return view.call == call; })
      .has_value();
}

void register_call_window_view(kit::App& app, CallWindowHooks hooks) {
  // The opener owns the hooks and copies them into each view it opens.
  call::call_window_views(app).regular = [hooks = std::move(hooks)](
                                             kit::App& a, const kit::WindowOptions& options,
                                             const call::CallWindowArgs& args) {
    return open_regular(a, options, args, hooks);
  };
}

}  // namespace orvix_desktop::call_window
