// Plugs the gestures of the widget's bubble windows into its view: a press drags the bubble
// (the widget follows), a double press toggles its size, the wheel or a pinch resizes it, its
// hide button dismisses it.
//
//   widget::wire_capsule(app);   // once; register_capsule_view does it
//
// Main thread only.
#pragma once

namespace kit {
class App;
}

namespace orvix_desktop::widget {

void wire_capsule(kit::App& app);

}  // namespace orvix_desktop::widget
