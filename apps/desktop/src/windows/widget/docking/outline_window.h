// The outline window of the floating widget: a translucent blue rounded box that shows where a
// dragged widget would land. It is opened once per widget, the first time there is something to
// show, and then only placed, shown and hidden (sync_capsule_window, capsule.h).
//
// Main thread only.
#pragma once

#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "platform/kit/app/context.h"
#include "platform/kit/elements/element.h"
#include "platform/kit/app/entity.h"
#include "platform/kit/window_system/window_system.h"

namespace orvix_desktop::widget {

// The outline's view; it keeps no state of its own.
struct Ghost {
  kit::Element render(kit::Window& window, kit::Context<Ghost>& cx);
};

// The box that fills an outline window of this size.
[[nodiscard]] kit::Element ghost_element(kit::Size size);

// Options of the widget's extra windows (outline and bubbles): a pop-up above the others,
// never focused, hidden until first placed, at the screen origin with this size.
[[nodiscard]] kit::WindowOptions extra_window_options(float width, float height);

// Opens the outline window and reports it to the widget, which shows it at its last asked
// rectangle; closes it again when the widget is gone. A failure is logged ("open outline: …")
// and clears the widget's opening flag, so that a later drag asks again.
void open_outline_window(kit::App& app, kit::WeakEntity<Capsule> widget);

// Sends the outline window's placement when it must change; opens the window once, after the
// current update, the first time there is a rectangle to show.
void sync_capsule_window(Capsule& capsule, kit::Context<Capsule>& cx);

}  // namespace orvix_desktop::widget
