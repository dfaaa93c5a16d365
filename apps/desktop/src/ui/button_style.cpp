#include "apps/desktop/src/ui/button_style.h"

#include "apps/desktop/src/ui/palette.h"

namespace orvix_desktop::ui {

using palette::hex;

Look look_of(ButtonStyle style) {
  switch (style) {
    case ButtonStyle::Primary:
      return {palette::kBlue, palette::white()};
    case ButtonStyle::Secondary:
      return {palette::kSurface, palette::kText};
    case ButtonStyle::Danger:
      return {palette::kRed, palette::white()};
  }
  return {palette::kSurface, palette::kText};
}

Look look_of(RoundStyle style) {
  switch (style) {
    case RoundStyle::Glass:
      return {palette::white(0.1f), palette::kText};
    case RoundStyle::LightRed:
      return {palette::kText, palette::kRed};
    case RoundStyle::Blue:
      return {palette::kBlue, palette::white()};
    case RoundStyle::Green:
      return {palette::kGreen, palette::kGreenInk};
    case RoundStyle::Light:
      return {palette::kText, palette::kInk};
    case RoundStyle::Red:
      return {palette::kRed, palette::white()};
    case RoundStyle::RedTint:
      return {hex(0xFF453A, 61 / 255.f), hex(0xFF6B61)};
  }
  return {palette::white(0.1f), palette::kText};
}

}  // namespace orvix_desktop::ui
