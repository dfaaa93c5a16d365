/*
 * Lets the window manager open the floating widget for a call. Registration stores
 * open_capsule_window as the capsule view; each later open creates the Capsule inside the new
 * window and hands it to the start_tasks hook.
 */
#include "apps/desktop/src/windows/widget/capsule_view.h"

#include "apps/desktop/src/windows/widget/bubbles/bubble_wiring.h"
#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "apps/desktop/src/windows/widget/capsule/widget_parts.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::widget {

std::expected<kit::AnyWindowHandle, kit::Error> open_capsule_window(
    kit::App& app, const kit::WindowOptions& options, const call::CallWindowArgs& args) {
  // Filled by the builder that open_window runs, so it is read only after the open succeeded.
  std::optional<kit::Entity<Capsule>> widget;
  auto opened = app.open_window<Capsule>(options, [&](kit::Window&, kit::App& a) {
    widget = a.insert(make_capsule(args.call, options.size.width, options.size.height));
    return *widget;
  });
  if (!opened) return std::unexpected(opened.error());
  // Looked up at each open, so start_tasks may be registered after this view.
  if (auto& start = capsule_hooks(app).start_tasks) start(app, *widget);
  return opened->any();
}

void register_capsule_view(kit::App& app, call::CallWindowHooks program) {
  call::call_window_views(app).capsule = &open_capsule_window;
  capsule_hooks(app).program = std::move(program);
  wire_capsule(app);
}

}  // namespace orvix_desktop::widget
