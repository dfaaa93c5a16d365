/*
 * Maps button styles to a face and an ink colour from the palette, with one overload for each
 * style enum. Neither switch has a default label, so a compiler can warn about an enumerator added
 * without a case.
 */
#include "apps/desktop/src/ui/button_style.h"

#include "apps/desktop/src/ui/palette.h"

namespace orvix_desktop::ui {

Look look_of(ButtonStyle style) {
  switch (style) {
    case ButtonStyle::Primary:
      return {palette::kBlue, palette::kWhite};
    case ButtonStyle::Secondary:
      return {palette::kSurface, palette::kText};
    case ButtonStyle::Danger:
      return {palette::kRed, palette::kWhite};
  }
  // Reached by a value outside the enumerators, such as a cast integer; it looks like Secondary.
  return {palette::kSurface, palette::kText};
}

Look look_of(RoundStyle style) {
  switch (style) {
    case RoundStyle::Glass:
      return {palette::kGlass, palette::kText};
    case RoundStyle::LightRed:
      // The palette's text colour serves as the face here, with the ink drawn on top.
      return {palette::kText, palette::kRed};
    case RoundStyle::Blue:
      return {palette::kBlue, palette::kWhite};
    case RoundStyle::Green:
      return {palette::kGreen, palette::kGreenInk};
    case RoundStyle::Light:
      return {palette::kText, palette::kInk};
    case RoundStyle::Red:
      return {palette::kRed, palette::kWhite};
    case RoundStyle::RedTint:
      return {palette::kLiveFace, palette::kRecording};
  }
  // The same fallback for round buttons, which looks like Glass.
  return {palette::kGlass, palette::kText};
}

}  // namespace orvix_desktop::ui
