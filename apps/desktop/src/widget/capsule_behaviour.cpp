/*
 * Registers the drag, hover, menu and start-up functions in the App's hooks; each assignment
 * replaces what the hook held, so the last registration is the one in force.
 */
#include "apps/desktop/src/widget/capsule_behaviour.h"

#include "apps/desktop/src/widget/capsule_hooks.h"
#include "apps/desktop/src/widget/drag_task.h"
#include "apps/desktop/src/widget/menu_task.h"
#include "apps/desktop/src/widget/observers_capsule.h"
#include "apps/desktop/src/widget/tasks_capsule.h"

namespace orvix_desktop::capsule {

void register_capsule_behaviour(kit::App& app) {
  CapsuleHooks& hooks = capsule_hooks(app);
  hooks.track_widget_drag = &track_widget_drag;
  hooks.watch_hover = &watch_capsule_hover;
  hooks.open_widget_menu = &open_capsule_menu;
  hooks.start_tasks = &attach_capsule_behaviour;
}

}  // namespace orvix_desktop::capsule
