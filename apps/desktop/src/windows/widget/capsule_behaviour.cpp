/*
 * Connects the view to its behaviour by storing function addresses in the App's capsule hooks,
 * through which the view later calls them. Running it again just stores the same functions.
 */
#include "apps/desktop/src/windows/widget/capsule_behaviour.h"

#include "apps/desktop/src/windows/widget/call_watch.h"
#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "apps/desktop/src/windows/widget/capsule/widget_parts.h"
#include "apps/desktop/src/windows/widget/docking/drag_task.h"
#include "apps/desktop/src/windows/widget/menus/right_click_menu.h"
#include "apps/desktop/src/windows/widget/panel/card_hover.h"

namespace orvix_desktop::widget {

void register_capsule_behaviour(kit::App& app) {
  // Must stay a reference: a copy would lose the assignments. The bubble_handlers and program
  // hooks are left as they were.
  CapsuleHooks& hooks = capsule_hooks(app);
  hooks.track_widget_drag = &track_widget_drag;
  hooks.watch_hover = &watch_capsule_hover;
  hooks.open_widget_menu = &open_capsule_menu;
  hooks.start_tasks = &attach_capsule_behaviour;
}

}  // namespace orvix_desktop::widget
