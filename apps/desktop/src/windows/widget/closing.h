// The end of the floating widget: when the kit releases the view, a hold that still talks is
// ended and the outline and bubble windows it opened are hidden and closed.
//
//   subscription = app.on_release(view, std::function<void(Capsule&, kit::App&)>(
//                                           &on_capsule_released));
//
// Main thread only.
#pragma once

#include <optional>
#include <vector>

#include "apps/desktop/src/windows/widget/capsule/capsule.h"

namespace kit {
class App;
}

namespace orvix_desktop::widget {

// Once, as the widget goes: ends a hold that still talks, and hides and closes the outline and
// the bubble windows (after the current event).
void on_capsule_released(Capsule& capsule, kit::App& app);

// For each window in order: forgets its riding links, hides it and removes it; then removes
// the outline window. A window already gone, or an App that quits, is skipped.
void hide_and_close_windows(kit::App& app, std::vector<CapsuleWindow> bubbles,
                            std::optional<CapsuleWindow> outline);

}  // namespace orvix_desktop::widget
