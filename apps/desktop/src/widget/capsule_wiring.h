// Plugs the widget's gestures and tasks into its view at start-up: the drag, hover and menu
// tasks, the layout tick and the release with each widget, and the handlers of the pill's
// faces, mic and bubbles.
//
//   capsule::wire_capsule(app);   // once; register_capsule_view does it
//
// Main thread only.
#pragma once

namespace kit {
class App;
}

namespace orvix_desktop::capsule {

void wire_capsule(kit::App& app);

}  // namespace orvix_desktop::capsule
