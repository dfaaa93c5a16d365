// The floating widget's layout tick: every second it lays the faces out again, so that a quiet
// member leaves a slot and the cards that show the clock move on. It holds the widget weakly
// and ends when it goes.
//
//   app.spawn(tick_capsule_layout(app, view.downgrade())).detach();   // with the window
//
// Main thread only.
#pragma once

#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "platform/kit/async/task.h"

namespace kit {
class App;
}

namespace orvix_desktop::widget {

// Every second lays the faces out again; renders when they changed, and always while the more,
// a member's or the recording card is open (their contents follow the clock).
[[nodiscard]] kit::Task<void> tick_capsule_layout(kit::App& app, kit::WeakEntity<Capsule> widget);

}  // namespace orvix_desktop::widget
