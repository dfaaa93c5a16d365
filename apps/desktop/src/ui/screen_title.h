// The title laid over a shared screen in its own windows: "{sharer} · screen" on the dark badge,
// large in the fullscreen view, small in the screen window. The caller places it.
#pragma once

#include <string_view>

#include "platform/kit/elements/element.h"

namespace orvix_desktop::ui {

[[nodiscard]] kit::Element screen_title(std::string_view sharer, bool large);

}  // namespace orvix_desktop::ui
