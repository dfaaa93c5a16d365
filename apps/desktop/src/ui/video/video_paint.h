// Painting a video's newest frame into a rectangle with the kit's image fits and round corners.
//
// Main thread, inside a canvas's paint step. The frame's pixels stay shared with the sink; nothing
// is copied but what QPainter itself scales.
#pragma once

#include <QPainter>
#include <QRect>
#include <QRectF>
#include <cstdint>

#include "apps/desktop/src/ui/video/video_sink.h"
#include "platform/kit/foundation/geometry.h"

namespace orvix_desktop::video {

// How a picture fills its box: stretched, all of it inside, the box all covered, inside but never
// enlarged, or at its own size; centred in every case.
enum class ImageFit : std::uint8_t { Fill = 0, Contain = 1, Cover = 2, ScaleDown = 3, None = 4 };

// Where a picture of `image` size lands in `bounds` with `fit`.
[[nodiscard]] kit::Rect fitted_rect(kit::Size image, const kit::Rect& bounds, ImageFit fit);

// The corner radius a box of `bounds` can have: at most half of each side.
[[nodiscard]] float clamped_radius(float radius, const kit::Rect& bounds);

// What a painted frame's pixels depend on besides its box: the frame, the fit and the corners.
// The key of the canvas that paints it, so that a tile is repainted only when its frame changes.
[[nodiscard]] std::uint64_t video_paint_key(const video::NewestFrame& frame, ImageFit fit,
                                            float radius);

// The device pixels a box with round corners (`box` and the corner radii `rx`, `ry` in device
// pixels) covers whole, as two rectangles that cross: the rows between the corners as wide as
// the box's whole columns, and the columns between the corners as high as its whole rows. A
// rectangle is empty where the box has no such pixels.
struct WholePixels {
  QRect rows;
  QRect columns;
};
[[nodiscard]] WholePixels whole_pixels(const QRectF& box, double rx, double ry);

// Paints the frame (nothing when it holds no image) clipped to `bounds` with `radius` corners.
void paint_video_frame(QPainter& painter, const video::NewestFrame& frame, const kit::Rect& bounds,
                       ImageFit fit, float radius);

}  // namespace orvix_desktop::video
