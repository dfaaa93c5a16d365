// The one dark palette every window draws in. Render code takes its colours from here by role;
// a colour only one window uses sits in that window's group below.
#pragma once

#include <cstdint>

#include "platform/kit/style/color.h"

namespace orvix_desktop::ui::palette {

// 0xRRGGBB with an alpha of 0..1.
constexpr kit::Color hex(std::uint32_t rgb, float alpha = 1) {
  return {((rgb >> 16) & 0xFF) / 255.f, ((rgb >> 8) & 0xFF) / 255.f, (rgb & 0xFF) / 255.f, alpha};
}
constexpr kit::Color white(float alpha = 1) { return {1, 1, 1, alpha}; }
constexpr kit::Color black(float alpha = 1) { return {0, 0, 0, alpha}; }

// Text and ink.
inline constexpr kit::Color kText = hex(0xF2F3F5);       // primary text, light faces
inline constexpr kit::Color kTextMuted = hex(0x9BA1AC);  // secondary text, icon-button icons
inline constexpr kit::Color kTextFaint = hex(0x676D78);  // hints, inactive badges
inline constexpr kit::Color kInk = hex(0x141519);        // text on light faces
inline constexpr kit::Color kAlertText = hex(0xFF8A80);  // failures, warnings, a muted mic
inline constexpr kit::Color kRecording = hex(0xFF6B61);  // the recording line and its dot
inline constexpr kit::Color kWhite = white();            // text and icons on accents and video

// Grounds and faces, darkest first.
inline constexpr kit::Color kBlack = hex(0x000000);       // behind a video
inline constexpr kit::Color kVideoEmpty = hex(0x0B0C0F);  // a preview or bubble with no picture
inline constexpr kit::Color kBackground = hex(0x0E0F12);  // the call window's ground
inline constexpr kit::Color kStageRing = kBackground;     // the ring around a stage tile
inline constexpr kit::Color kField = hex(0x0F1013);       // text fields and inset boxes
inline constexpr kit::Color kPanel = hex(0x141519);       // window and side-panel faces
inline constexpr kit::Color kSurface = hex(0x22242B);     // tiles, notices, secondary buttons
inline constexpr kit::Color kRaised = hex(0x2C2F38);      // chosen tabs, meters, a "+N" face
inline constexpr kit::Color kLine = hex(0x24262D);        // borders and rules between panes

// Veils over a face or a picture, faintest first.
inline constexpr kit::Color kTransparent = white(0);      // a border that only keeps the size
inline constexpr kit::Color kHoverFaint = white(0.04f);   // a hovered row on a lighter face
inline constexpr kit::Color kHoverRow = white(0.05f);     // a hovered row
inline constexpr kit::Color kFieldEdge = white(0.06f);    // the search field's edge
inline constexpr kit::Color kHoverIcon = white(0.07f);    // a hovered icon button
inline constexpr kit::Color kDivider = white(0.07f);      // a divider line inside a pane
inline constexpr kit::Color kHoverMenu = white(0.08f);    // a hovered menu row
inline constexpr kit::Color kThinBorder = white(0.08f);   // tooltips, small windows' bars
inline constexpr kit::Color kEmptyAvatar = white(0.08f);  // a face with no name yet
inline constexpr kit::Color kSelectedRow = white(0.09f);  // the chosen row
inline constexpr kit::Color kCardBorder = white(0.09f);   // floating cards and captions
inline constexpr kit::Color kBarBorder = white(0.1f);     // the call window's bars
inline constexpr kit::Color kGlass = white(0.1f);         // a round control on the call's bar
inline constexpr kit::Color kMenuBorder = white(0.1f);    // a menu's edge
inline constexpr kit::Color kSeparator = white(0.12f);    // separators between controls
inline constexpr kit::Color kIdleBorder = white(0.12f);   // a code box not being typed in
inline constexpr kit::Color kKnobBorder = white(0.7f);    // knobs and the chosen icon's ring
inline constexpr kit::Color kKnobIcon = white(0.95f);     // icons and thumbs on a knob
inline constexpr kit::Color kShadow = black(0.1f);        // a raised card's shadow
inline constexpr kit::Color kScrim = black(0.5f);         // behind a dialog
inline constexpr kit::Color kBadge = black(0.55f);        // badges and buttons over a video
inline constexpr kit::Color kVideoVeil = black(0.6f);     // over a picture that is not shown
inline kit::Color badge_hovered() { return kit::hsla(0, 0, 0.2f, 0.75f); }

// Accents.
inline constexpr kit::Color kBlue = hex(0x4F8CFF);
inline constexpr kit::Color kGreen = hex(0x3FD07A);
inline constexpr kit::Color kGreenInk = hex(0x06240F);
inline constexpr kit::Color kRed = hex(0xE5484D);
inline constexpr kit::Color kLiveFace = hex(0xFF453A, 61 / 255.f);  // a live control's red tint
inline constexpr kit::Color kAway = hex(0x4A4F5C);                  // the away badge
inline constexpr kit::Color kMyLine = hex(0x4F8CFF, 0.28f);         // my own transcript lines
inline constexpr kit::Color kActiveCountFace = hex(0x3FD07A, 38 / 255.f);  // a lit count badge
inline kit::Color text_selection() { return kit::hsla(0.6f, 0.9f, 0.6f, 0.35f); }

// The call window.
inline kit::Color bar_face() { return kit::from_hsla({0.63f, 0.12f, 0.13f, 0.92f}); }
inline kit::Color popover_face() { return kit::from_hsla({0.63f, 0.12f, 0.13f, 0.96f}); }
inline kit::Hsla recording_pill() { return {0.00930626f, 1.0f, 0.613725f, 0.141176f}; }
inline kit::Hsla notice_pill() { return {0, 0.8f, 0.6f, 0.14f}; }
inline kit::Hsla sharing_pill() { return {0.6f, 0.9f, 0.6f, 0.15f}; }

// Home.
inline constexpr kit::Color kHomeSide = hex(0x18191E);     // the rooms column
inline constexpr kit::Color kSavedMark = hex(0x45AB70);    // a past call's transcript or recording
inline constexpr kit::Color kPlayingLine = hex(0x1B2A44);  // the transcript line being played
inline constexpr kit::Color kPlayingMark = hex(0x4C8DFF);  // its mark
inline constexpr kit::Color kTranscriptFailed = hex(0xF26B6B);

// A face with no picture: a gradient from its name's hue (0..1) to a deeper tone further round.
inline kit::Color avatar_light(float hue) { return kit::from_hsla({hue, 0.55f, 0.52f, 1}); }
inline kit::Color avatar_deep(float hue) { return kit::from_hsla({hue, 0.60f, 0.38f, 1}); }

// A shared screen in its own window or fullscreen.
inline kit::Color screen_text() { return kit::hsla(220.f / 360.f, 0.1304f, 0.9549f, 1.f); }

// The transcript window and the tooltip.
inline constexpr kit::Color kTranscriptWindow = hex(0x141414, 0.78f);
inline constexpr kit::Color kTranscriptMenu = hex(0x1B1D23);
inline kit::Color tooltip_face() { return kit::from_hsla({0, 0, 0.08f, 0.95f}); }

// The resize knob.
inline constexpr kit::Color kKnobFace = hex(0x1D2027);

// The floating widget.
inline constexpr kit::Color kWidgetCard = hex(0x1B1C22);  // the panel's cards
inline constexpr kit::Color kBubbleHide = hex(0x17181D);  // a bubble's hide button
inline constexpr kit::Color kBubbleHideHovered = hex(0x2A2C35);
inline constexpr kit::Color kOutlineFill = hex(0x4F8CFF, 0.18f);  // where the widget will dock
inline constexpr kit::Color kBubblePill = black(0.62f);           // the name under a face bubble
inline constexpr kit::Color kBubbleBorder = white(0.16f);
inline constexpr kit::Color kTabDot = white(0.32f);  // a quiet member on the tucked tab
inline constexpr kit::Color kTabBorder = white(0.14f);
inline constexpr kit::Color kTileBorder = white(0.3f);  // a face tile in the pill
inline constexpr kit::Color kTileBorderHovered = white(0.6f);
inline constexpr kit::Color kPillButton = white(0.06f);  // a control in the pill
inline constexpr kit::Color kPillHover = white(0.12f);   // a hovered or open control in the pill
inline constexpr kit::Color kPillLine = white(0.14f);    // the pill's separators
inline kit::Color pill_face() { return kit::from_hsla({0.638889f, 0.115385f, 0.101961f, 1}); }
inline kit::Color pill_highlight() { return kit::from_hsla({0.608902f, 1, 0.654902f, 1}); }
inline kit::Color pile_face() { return kit::from_hsla({0.62963f, 0.134328f, 0.131373f, 1}); }
inline kit::Color hidden_mark() { return kit::from_hsla({0.625f, 0.12f, 0.196078f, 1}); }
inline kit::Color live_dot() { return kit::from_hsla({0.0105485f, 1, 0.690196f, 1}); }
inline kit::Color pill_grey_text() { return kit::from_hsla({0.607843f, 0.0928962f, 0.641176f, 1}); }

}  // namespace orvix_desktop::ui::palette
