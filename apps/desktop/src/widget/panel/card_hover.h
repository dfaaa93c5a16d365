// The floating widget's own tasks, as the view runs them: the 1 s layout tick, the hover watch
// that closes an open card, the face's 250 ms wait before its card, and the mic tile held to
// talk. Each holds the widget weakly and ends when it goes.
//
//   app.spawn(tick_capsule_layout(app, view.downgrade())).detach();   // with the window
//   capsule_hooks(app).watch_hover = &watch_capsule_hover;            // at start-up
//
// Main thread only.
#pragma once

#include <string>

#include "apps/desktop/src/widget/capsule/capsule.h"
#include "platform/kit/task.h"

namespace kit {
class App;
}

namespace orvix_desktop::capsule {

// Every second lays the faces out again; renders when they changed, and always while the more,
// a member's or the recording card is open (their contents follow the clock).
[[nodiscard]] kit::Task<void> tick_capsule_layout(kit::App& app, kit::WeakEntity<Capsule> widget);

// The hover-hint task: every 60 ms checks whether the open card should close; as it ends it
// frees the widget's hover-hint slot.
[[nodiscard]] kit::Task<void> watch_capsule_hover(kit::App& app, kit::WeakEntity<Capsule> widget);

// Starts the face's wait in the tile-hover slot (dropping an older one): after 250 ms that
// member's card opens.
void wait_to_open_member_card(Capsule& capsule, std::string identity, kit::Context<Capsule>& cx);

// Starts the mic hold in its slot (dropping an older one).
void start_mic_hold(Capsule& capsule, kit::Context<Capsule>& cx);

// Ends a hold that is still talking: the microphone goes back to muted.
void end_mic_hold(Capsule& capsule, kit::App& app);

}  // namespace orvix_desktop::capsule
