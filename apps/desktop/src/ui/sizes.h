// The sizes every window draws with, in logical pixels, beside the palette: a spacing scale, corner
// radii, type sizes, the hairline, icon sizes and the heights of controls. Render code takes a size
// from here when it is one of these steps; a size only one element has stays beside that element.
#pragma once

namespace orvix_desktop::ui::sizes {

// Spacing: gaps between siblings, a box's padding, margins; narrowest first.
inline constexpr float kSpace3xs = 2;
inline constexpr float kSpace2xs = 4;
inline constexpr float kSpaceXs = 6;
inline constexpr float kSpaceSm = 8;
inline constexpr float kSpaceMd = 10;
inline constexpr float kSpaceLg = 12;
inline constexpr float kSpaceXl = 14;
inline constexpr float kSpace2xl = 16;
inline constexpr float kSpace3xl = 20;
inline constexpr float kSpace4xl = 24;
inline constexpr float kSpace5xl = 28;  // the sides of a page

// Corner radii; pills and round faces use rounded_full().
inline constexpr float kRadiusXs = 6;   // badges, tooltips, small tabs
inline constexpr float kRadiusSm = 7;   // compact buttons, icon buttons
inline constexpr float kRadiusMd = 8;   // buttons, fields, tab strips
inline constexpr float kRadiusLg = 9;   // rows and boxes inside a pane
inline constexpr float kRadiusXl = 10;  // cards, menus, previews

// Type sizes around the windows' base size.
inline constexpr float kText4xs = 10.5f;
inline constexpr float kText3xs = 11;     // hints, footers, tooltips
inline constexpr float kText2xs = 11.5f;  // a status or failure line under a row or field
inline constexpr float kTextXs = 12;
inline constexpr float kTextSm = 12.5f;  // tabs, links, buttons
inline constexpr float kTextBase = 13;   // a window's text
inline constexpr float kTextLg = 14;
inline constexpr float kTextXl = 16;
inline constexpr float kText2xl = 19;  // a page's title

// Borders and rules.
inline constexpr float kHairline = 1;

// Icon sizes.
inline constexpr float kIconXs = 12;
inline constexpr float kIconSm = 14;
inline constexpr float kIconMd = 16;

// Controls.
inline constexpr float kBarHeight = 52;      // a window's or pane's top bar, a page's bottom bar
inline constexpr float kPillHeight = 22;     // pills, badges and small buttons of one line
inline constexpr float kChipHeight = 26;     // tabs, choice pills and chips in a settings page
inline constexpr float kLinkBoxHeight = 34;  // a room's link with its Copy button
inline constexpr float kButtonHeight = 28;
inline constexpr float kCompactButtonHeight = 24;
inline constexpr float kIconButton = 28;
inline constexpr float kSmallIconButton = 26;

}  // namespace orvix_desktop::ui::sizes
