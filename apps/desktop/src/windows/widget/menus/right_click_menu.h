// The floating widget's right-click menu: built from the call at the click, shown by the window
// layer a moment later, and the picked entry run on the call by the widget's menu task.
//
//   capsule_hooks(app).open_widget_menu = &open_capsule_menu;   // at start-up
//
// Main thread only. A second right click replaces the menu task: the first one ends without
// an action (its menu was never shown, or its channel closes).
#pragma once

#include <cstddef>

#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "platform/kit/async/channel.h"
#include "platform/kit/async/task.h"

namespace orvix_desktop::widget {

void open_capsule_menu(Capsule& capsule, kit::Window& window, kit::Context<Capsule>& cx);

// Waits for one picked index; a closed channel ends the task. The pick runs on the call.
[[nodiscard]] kit::Task<void> await_native_menu_choice(kit::App& app,
                                                       kit::WeakEntity<Capsule> widget,
                                                       kit::Receiver<std::size_t> picks);

}  // namespace orvix_desktop::widget
