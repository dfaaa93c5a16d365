// The round dark button laid over a shared screen: the screen window's fullscreen button and
// the fullscreen share's exit button. The caller places it and gives it its click.
#pragma once

#include <string>

#include "platform/kit/elements/element.h"

namespace orvix_desktop::ui {

// A press on it goes no further: it never reaches the root, which moves the window or takes a
// double click.
[[nodiscard]] kit::Element overlay_button(std::string id, float diameter, std::string icon,
                                          float icon_size);

}  // namespace orvix_desktop::ui
