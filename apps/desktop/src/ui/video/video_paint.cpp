#include "apps/desktop/src/ui/video/video_paint.h"

#include <QImage>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace orvix_desktop::call_window {

kit::Rect fitted_rect(kit::Size image, const kit::Rect& bounds, ImageFit fit) {
  const float w = bounds.size.width;
  const float h = bounds.size.height;
  if (image.width <= 0 || image.height <= 0) return bounds;
  float scale = 1;
  switch (fit) {
    case ImageFit::Fill:
      return bounds;
    case ImageFit::Contain:
      scale = std::min(w / image.width, h / image.height);
      break;
    case ImageFit::Cover:
      scale = std::max(w / image.width, h / image.height);
      break;
    case ImageFit::ScaleDown:
      scale = std::min({w / image.width, h / image.height, 1.f});
      break;
    case ImageFit::None:
      scale = 1;
      break;
  }
  const kit::Size size{image.width * scale, image.height * scale};
  return {{bounds.origin.x + (w - size.width) / 2, bounds.origin.y + (h - size.height) / 2}, size};
}

float clamped_radius(float radius, const kit::Rect& bounds) {
  const float half_w = bounds.size.width / 2;
  const float half_h = bounds.size.height / 2;
  // std::fmin takes the other value where one is not a number.
  return std::fmin(radius, std::fmin(half_w, half_h));
}

void paint_video_frame(QPainter& painter, const video::NewestFrame& frame, const kit::Rect& bounds,
                       ImageFit fit, float radius) {
  const auto& image = frame.image;
  if (!image || image->width == 0 || image->height == 0) return;
  // A view of the sink's pixels (B, G, R, A bytes, that is 0xAARRGGBB words on this platform);
  // the image keeps the frame alive while QPainter reads it.
  const QImage pixels(image->pixels.data(), static_cast<int>(image->width),
                      static_cast<int>(image->height), static_cast<qsizetype>(image->width) * 4,
                      QImage::Format_RGB32);
  const QRectF box(bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height);
  const kit::Rect target = fitted_rect(
      {static_cast<float>(image->width), static_cast<float>(image->height)}, bounds, fit);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  const float r = clamped_radius(radius, bounds);
  clip.addRoundedRect(box, r, r);
  painter.setClipPath(clip, Qt::IntersectClip);
  painter.drawImage(QRectF(target.origin.x, target.origin.y, target.size.width, target.size.height),
                    pixels);
  painter.restore();
}

}  // namespace orvix_desktop::call_window
