// The round crop of the room-settings dialog: where the chosen image sits in the 216 x 216 crop
// box for a zoom and a pan, how far it may be panned, how the slider and the wheel set the zoom,
// and the 128 x 128 icon rendered from what the crop square shows.
//
// The crop square is the 184 x 184 square centred in the box; at zoom 1 the image's shorter side
// spans it. Pan offsets are display pixels. Pure functions in 32-bit floating point; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/kit/foundation/geometry.h"

namespace orvix_desktop::rooms {

inline constexpr float kCropBoxSide = 216;
inline constexpr float kCropSquareSide = 184;
inline constexpr float kMinIconZoom = 1;
inline constexpr float kMaxIconZoom = 3;
// One wheel pixel changes the zoom by this much (200 pixels: a whole step of 1).
inline constexpr float kZoomPerWheelPixel = 0.005f;
inline constexpr int kIconSide = 128;

// The image's box inside the crop box (left, top, width, height).
[[nodiscard]] kit::Rect crop_image_rect(std::uint32_t width, std::uint32_t height, float zoom,
                                        kit::Point pan);

// `pan` kept within half the image's overhang past the crop square on each axis, so that the
// square never shows anything outside the image. Width 0 (no image): (0, 0).
[[nodiscard]] kit::Point clamp_icon_offset(std::uint32_t width, std::uint32_t height, float zoom,
                                           kit::Point pan);

// The zoom of a press or drag at `pointer_x` on a slider laid out at `bounds`: 1 at its left
// edge, 3 at its right edge and beyond.
[[nodiscard]] float zoom_from_slider(float pointer_x, const kit::Rect& bounds);
// The zoom after a wheel turn of `delta_y` pixels over the crop (positive: away from the user).
[[nodiscard]] float zoom_from_wheel(float zoom, float delta_y);
// The thumb's left edge as a fraction of the slider's width.
[[nodiscard]] float zoom_slider_fraction(float zoom);
// "100%" to "300%".
[[nodiscard]] int zoom_percent(float zoom);

// What the crop square shows of `rgba` (width x height x 4, straight alpha), as 128 x 128 RGBA
// bytes: area averaging weighted by alpha when the square is shrunk, bilinear sampling when it
// is enlarged or kept. The ring and the shade around it are not part of it.
[[nodiscard]] std::vector<std::uint8_t> render_icon_crop(std::span<const std::uint8_t> rgba,
                                                         std::uint32_t width, std::uint32_t height,
                                                         float zoom, kit::Point pan);

}  // namespace orvix_desktop::rooms
