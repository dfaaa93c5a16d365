// The round initials avatar that stands for a person: the initials of the name on a colour
// gradient chosen by the name itself, so the same name looks the same on every computer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/kit/elements/element.h"

namespace orvix_desktop::ui {

// The upper-cased first characters of the name's first two words (split at Unicode white
// space); only the first one below side 24.
[[nodiscard]] std::string avatar_initials(std::string_view name, float side);
// 0..359 from the FNV-1a hash of the lower-cased name; 61 for an empty name.
[[nodiscard]] std::uint32_t avatar_hue(std::string_view name);

// The name's gradient: from the hue at 0 to a darker neighbour at 1, at 135 degrees.
[[nodiscard]] kit::LinearGradient avatar_gradient(std::string_view name);

// The avatar, side x side.
[[nodiscard]] kit::Element avatar(std::string_view name, float side);

}  // namespace orvix_desktop::ui
