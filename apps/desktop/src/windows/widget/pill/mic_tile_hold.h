// The mic tile held down to talk, as the widget runs it: the hold task in the widget's slot, and
// its end, which mutes the microphone the hold opened. The task holds the widget weakly and ends
// when it goes.
//
// Main thread only.
#pragma once

#include "apps/desktop/src/windows/widget/capsule/capsule.h"

namespace kit {
class App;
}

namespace orvix_desktop::widget {

// Starts the mic hold in its slot (dropping an older one).
void start_mic_hold(Capsule& capsule, kit::Context<Capsule>& cx);

// Ends a hold that is still talking: the microphone goes back to muted.
void end_mic_hold(Capsule& capsule, kit::App& app);

}  // namespace orvix_desktop::widget
