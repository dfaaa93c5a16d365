// The sizes a screen window takes when the user resizes it: by the knob in its corner, the wheel
// or a pinch. The window keeps the 16:9 shape of a screen, so one width says everything.
// Pure functions, tested as tables.
#pragma once

#include <optional>

namespace orvix_desktop::screen_window {

inline constexpr float kMinScreenWidth = 320;
inline constexpr float kMaxScreenWidth = 1600;
// A change smaller than this is not worth placing the window again.
inline constexpr float kMinWidthChange = 0.5f;

// The window's height for `width` (16:9).
[[nodiscard]] constexpr float screen_height(float width) { return width * 9 / 16; }

// `width` held within kMinScreenWidth..kMaxScreenWidth.
[[nodiscard]] float clamp_screen_width(float width);

// The width for the knob under the pointer at (x, y) in window coordinates (y downward): wide
// enough that the pointer stays 16 px inside both the right and the bottom edge.
[[nodiscard]] float knob_drag_width(float x, float y);

// The width after a wheel turn of `dy` logical pixels (positive: content moves down).
[[nodiscard]] float wheel_zoom_width(float width, float dy);

// The width after a pinch whose relative scale change is `delta`.
[[nodiscard]] float pinch_zoom_width(float width, float delta);

// The new width to take, or none when `candidate` is within kMinWidthChange of `current`.
[[nodiscard]] std::optional<float> width_change(float current, float candidate);

}  // namespace orvix_desktop::screen_window
