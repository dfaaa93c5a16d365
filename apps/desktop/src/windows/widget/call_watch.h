// The floating widget's observers: it renders again when the call, its transcript or one of its
// members changes in a way it shows, and untucks when a new poke invitation comes.
//
//   attach_capsule_behaviour(app, view);   // right after the view is made, with its window
//
// Main thread only. The observations and the release hook live in the view and end with it.
#pragma once

#include "apps/desktop/src/windows/widget/capsule/capsule.h"

namespace kit {
class App;
}

namespace orvix_desktop::widget {

// Observes the call and its transcript, watches the call's members, hooks the release and
// starts the 1 s layout tick.
void attach_capsule_behaviour(kit::App& app, const kit::Entity<Capsule>& view);

// At each change of the call: a new poke invitation untucks the widget; the member watches
// follow the call's members; the widget renders again.
void observe_call_for_capsule(Capsule& capsule, kit::Context<Capsule>& cx);

// Watches every member of the call (the user's own included) that is not watched yet, and
// forgets those who left. A watched member renders the widget only when its digest changes.
void watch_capsule_members(Capsule& capsule, kit::Context<Capsule>& cx);

}  // namespace orvix_desktop::widget
