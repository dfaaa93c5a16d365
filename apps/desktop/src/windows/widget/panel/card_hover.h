// The opening and closing of the floating widget's cards as the view runs them: the hover watch
// that closes an open card once the pointer has stayed away, and the face's 250 ms wait before
// its member's card opens. Each holds the widget weakly and ends when it goes.
//
//   capsule_hooks(app).watch_hover = &watch_capsule_hover;   // at start-up
//
// Main thread only.
#pragma once

#include <string>

#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "platform/kit/async/task.h"

namespace kit {
class App;
}

namespace orvix_desktop::widget {

// The hover-hint task: every 60 ms checks whether the open card should close; as it ends it
// frees the widget's hover-hint slot.
[[nodiscard]] kit::Task<void> watch_capsule_hover(kit::App& app, kit::WeakEntity<Capsule> widget);

// Starts the face's wait in the tile-hover slot (dropping an older one): after 250 ms that
// member's card opens.
void wait_to_open_member_card(Capsule& capsule, std::string identity, kit::Context<Capsule>& cx);

}  // namespace orvix_desktop::widget
