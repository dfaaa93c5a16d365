// The one dark palette every window draws in.
#pragma once

#include <cstdint>

#include "platform/kit/color.h"

namespace orvix_desktop::ui::palette {

// 0xRRGGBB with an alpha of 0..1.
constexpr kit::Color hex(std::uint32_t rgb, float alpha = 1) {
  return {((rgb >> 16) & 0xFF) / 255.f, ((rgb >> 8) & 0xFF) / 255.f, (rgb & 0xFF) / 255.f, alpha};
}
constexpr kit::Color white(float alpha = 1) { return {1, 1, 1, alpha}; }

inline constexpr kit::Color kText = hex(0xF2F3F5);       // primary text, light faces
inline constexpr kit::Color kTextMuted = hex(0x9BA1AC);  // secondary text, icon-button icons
inline constexpr kit::Color kTextFaint = hex(0x676D78);  // hints, inactive badges
inline constexpr kit::Color kInk = hex(0x141519);        // text on light faces
inline constexpr kit::Color kSurface = hex(0x22242B);    // tiles, notices, secondary buttons
inline constexpr kit::Color kBlue = hex(0x4F8CFF);
inline constexpr kit::Color kGreen = hex(0x3FD07A);
inline constexpr kit::Color kGreenInk = hex(0x06240F);
inline constexpr kit::Color kRed = hex(0xE5484D);
inline constexpr kit::Color kStageRing = hex(0x0E0F12);  // the ring around a stage tile

}  // namespace orvix_desktop::ui::palette
