// The small floating label a control shows while the pointer rests on it. The window attaches a
// text to an element with an id; the kit decides when to show it and where, and asks the
// attached builder for a fresh Tooltip view each time.
//
// Usage:
//   ui::with_tooltip(ui::icon_button("copy", ui::Icon::Copy, 26), "Copy the room link")
#pragma once

#include <functional>
#include <string>

#include "platform/kit/app/view.h"

namespace orvix_desktop::ui {

// A view entity holding the shown text; made by the builder, dropped when the label goes away.
struct Tooltip {
  std::string text;
  kit::Element render(kit::Window& window, kit::Context<Tooltip>& cx);
};

// The builder the element keeps: each call makes a new Tooltip with a copy of `text`.
[[nodiscard]] std::function<kit::AnyView(kit::Window&, kit::App&)> tooltip_builder(
    std::string text);

// Gives `element` (which needs an id) the tooltip `text`, replacing any it had.
kit::Element&& with_tooltip(kit::Element&& element, std::string text);

}  // namespace orvix_desktop::ui
