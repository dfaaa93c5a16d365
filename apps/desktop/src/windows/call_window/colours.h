// The call window's own colours, beside the shared palette.
#pragma once

#include "apps/desktop/src/ui/palette.h"

namespace orvix_desktop::call_window::colours {

using ui::palette::hex;

// kStageRing has this same value, so a ring around a stage tile matches the window behind it as
// long as the two change together.
inline constexpr kit::Color kWindowBackground = hex(0x0E0F12);
inline constexpr kit::Color kText = hex(0xF2F3F5);
inline constexpr kit::Color kMutedText = hex(0x9BA1AC);
inline constexpr kit::Color kTileBackground = hex(0x22242B);
inline constexpr kit::Color kStageRing = hex(0x0E0F12);
inline constexpr kit::Color kStageBackdrop = hex(0x000000);

inline constexpr kit::Color kPanelBackground = hex(0x141519);
inline constexpr kit::Color kPanelLine = hex(0x24262D);

// White at 10 % opacity, so the result depends on what lies under it.
inline constexpr kit::Color kBarBorder = ui::palette::white(0.1f);
inline constexpr kit::Color kSeparator = ui::palette::white(0.12f);
inline constexpr kit::Color kLeave = hex(0xE5484D);

inline constexpr kit::Color kRecordingText = hex(0xFF6B61);
inline constexpr kit::Color kRecordingDot = hex(0xFF6B61);
inline constexpr kit::Color kNoticeText = hex(0xFF8A80);
inline constexpr kit::Color kSharingText = hex(0x4F8CFF);
inline constexpr kit::Color kDarkPill = hex(0x22242B);
inline constexpr kit::Color kMoreFaces = hex(0x2C2F38);

// Colours the call window sets in HSLA form.
inline kit::Color bar_background() { return kit::from_hsla({0.63f, 0.12f, 0.13f, 0.92f}); }
// The bar's colour at 0.96 opacity where the bar has 0.92, so a little less shows through.
inline kit::Color popover_background() { return kit::from_hsla({0.63f, 0.12f, 0.13f, 0.96f}); }
// Hues are fractions of a full turn: 0.0093 of 360 degrees is about 3, a red, laid on at some 14 %
// opacity.
inline kit::Hsla recording_pill() { return {0.00930626f, 1.0f, 0.613725f, 0.141176f}; }
inline kit::Hsla notice_pill() { return {0, 0.8f, 0.6f, 0.14f}; }
// A hue of 0.6 is 216 degrees, a blue.
inline kit::Hsla sharing_pill() { return {0.6f, 0.9f, 0.6f, 0.15f}; }

}  // namespace orvix_desktop::call_window::colours
