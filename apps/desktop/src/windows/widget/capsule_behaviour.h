// Plugs the floating widget's behaviour into its view (widget_parts.h): the drag task, the
// hover watch, the right-click menu, and the tasks, observers and release hook each widget
// starts as the window manager opens it.
//
//   widget::register_capsule_behaviour(app);   // at start-up
//
// Main thread only.
#pragma once

namespace kit {
class App;
}

namespace orvix_desktop::widget {

void register_capsule_behaviour(kit::App& app);

}  // namespace orvix_desktop::widget
