// The colour looks of the program's buttons: three for labelled buttons, seven for the round
// call-control buttons.
#pragma once

#include <cstdint>

#include "platform/kit/style/color.h"

namespace orvix_desktop::ui {

enum class ButtonStyle : std::uint8_t { Primary, Secondary, Danger };

enum class RoundStyle : std::uint8_t { Glass, LightRed, Blue, Green, Light, Red, RedTint };

struct Look {
  kit::Color face;
  kit::Color ink;  // label and icon
};

[[nodiscard]] Look look_of(ButtonStyle style);
[[nodiscard]] Look look_of(RoundStyle style);

}  // namespace orvix_desktop::ui
