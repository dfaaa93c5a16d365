#include "apps/desktop/src/ui/video/video_paint.h"

#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace orvix_desktop::video {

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

std::uint64_t video_paint_key(const video::NewestFrame& frame, ImageFit fit, float radius) {
  std::uint32_t radius_bits = 0;
  std::memcpy(&radius_bits, &radius, sizeof radius_bits);
  // Image ids are distinct in the process and small: the fit and corners take the top bits.
  const std::uint64_t image = frame.image ? frame.image->id : 0;
  return (image & 0x0000'00FF'FFFF'FFFFull) ^ (std::uint64_t{static_cast<std::uint8_t>(fit)} << 56) ^
         (std::uint64_t{radius_bits & 0xFFFF'0000u} << 24);
}

namespace {

// Where, in the painter's coordinates, a w×h picture laid one pixel to one on whole device
// pixels has its top left corner: centred on `to` as near as whole pixels allow while it covers
// every device pixel `box` touches. None when it cannot cover them or the painter does more than
// scale and move.
std::optional<QPointF> one_to_one_origin(const QTransform& to_device, const QRectF& to,
                                         const QRectF& box, std::uint32_t w, std::uint32_t h) {
  if (to_device.type() > QTransform::TxScale || to_device.m11() <= 0 || to_device.m22() <= 0) {
    return std::nullopt;
  }
  const QPointF centre = to_device.map(to.center());
  const QRectF painted = to_device.mapRect(box);
  // The picture's first column: at most the box's first touched one, at least its last touched
  // one less the picture's width; the same for rows.
  const auto place = [](double centred, double first, double last,
                        std::uint32_t side) -> std::optional<double> {
    const double low = std::ceil(last) - side;
    const double high = std::floor(first);
    if (low > high) return std::nullopt;
    return std::clamp(std::round(centred - side / 2.0), low, high);
  };
  const auto x = place(centre.x(), painted.left(), painted.right(), w);
  const auto y = place(centre.y(), painted.top(), painted.bottom(), h);
  if (!x || !y) return std::nullopt;
  return to_device.inverted().map(QPointF(*x, *y));
}

// Fills the rounded box with a picture laid one pixel to one with its top left corner at the
// device pixel `at`: the device pixels the outline covers whole are copied from the picture,
// and only the others are filled through `brush` (the picture, antialiased at the edge), which
// leaves the pixels a fill of the whole box leaves at a fraction of its cost. False, having
// painted nothing, when the box is too small to have such pixels or the painter can not be
// brought to device pixels.
bool fill_laid_one_to_one(QPainter& painter, const QImage& pixels, const QRectF& box, float r,
                          const QBrush& brush, QPointF at) {
  const QTransform logical = painter.worldTransform();
  const QTransform to_device = painter.deviceTransform();
  bool invertible = false;
  const QTransform device_pixels = to_device.inverted(&invertible) * logical;
  if (!invertible) return false;
  const QRectF painted = to_device.mapRect(box);
  const WholePixels whole = whole_pixels(painted, r * to_device.m11(), r * to_device.m22());
  if (whole.rows.isEmpty() || whole.columns.isEmpty()) return false;
  const QPoint origin(static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y())));
  painter.setWorldTransform(device_pixels);
  if (painter.deviceTransform().type() > QTransform::TxTranslate) {
    painter.setWorldTransform(logical);
    return false;
  }
  // The columns between the corners, above and below the rows between them.
  const QRect above(whole.columns.left(), whole.columns.top(), whole.columns.width(),
                    whole.rows.top() - whole.columns.top());
  const QRect below(whole.columns.left(), whole.rows.bottom() + 1, whole.columns.width(),
                    whole.columns.bottom() - whole.rows.bottom());
  for (const QRect& part : {whole.rows, above, below}) {
    if (!part.isEmpty()) painter.drawImage(part.topLeft(), pixels, part.translated(-origin));
  }
  const QRect touched(QPoint(static_cast<int>(std::floor(painted.left())),
                             static_cast<int>(std::floor(painted.top()))),
                      QPoint(static_cast<int>(std::ceil(painted.right())) - 1,
                             static_cast<int>(std::ceil(painted.bottom())) - 1));
  painter.setClipRegion(QRegion(touched) - QRegion(whole.rows) - QRegion(whole.columns),
                        Qt::IntersectClip);
  painter.setWorldTransform(logical);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(brush);
  painter.drawRoundedRect(box, r, r);
  return true;
}

}  // namespace

WholePixels whole_pixels(const QRectF& box, double rx, double ry) {
  const auto low = [](double v) { return static_cast<int>(std::ceil(v)); };
  const auto high = [](double v) { return static_cast<int>(std::floor(v)); };
  const auto span = [](int from, int to) { return std::max(0, to - from); };
  const int left = low(box.left()), right = high(box.right());
  const int top = low(box.top()), bottom = high(box.bottom());
  const int row_top = low(box.top() + ry), row_end = high(box.bottom() - ry);
  const int column_left = low(box.left() + rx), column_end = high(box.right() - rx);
  return {.rows = QRect(left, row_top, span(left, right), span(row_top, row_end)),
          .columns = QRect(column_left, top, span(column_left, column_end), span(top, bottom))};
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
  const QRectF to(target.origin.x, target.origin.y, target.size.width, target.size.height);
  // The sink's next frames come at the size this view paints them, in device pixels: then the
  // picture is drawn as it is, and only a frame of another size is scaled here.
  const double device = painter.deviceTransform().m11();
  const double device_w = to.width() * device;
  const double device_h = to.height() * device;
  if (frame.wanted && device_w >= 1 && device_h >= 1 && device_w <= video::kMaxFrameSide &&
      device_h <= video::kMaxFrameSide) {
    frame.wanted->ask(static_cast<std::uint32_t>(std::ceil(device_w)),
                      static_cast<std::uint32_t>(std::ceil(device_h)));
  }
  const bool as_it_is = std::fabs(device_w - image->width) <= 0.02 * image->width &&
                        std::fabs(device_h - image->height) <= 0.02 * image->height;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, !as_it_is);
  const float r = clamped_radius(radius, bounds);
  if (r <= 0) {
    painter.setClipRect(box, Qt::IntersectClip);
    painter.drawImage(to, pixels);
  } else if (to.contains(box)) {
    // The picture covers the box: fill the rounded box with it, antialiased at the edges only.
    // A picture of the painted size (as asked, rounded up) is laid one pixel to one on whole
    // device pixels, centred as near as they allow, when it still covers every device pixel the
    // box touches: the painter then copies its rows instead of sampling each pixel through a
    // scale a hair from one.
    QBrush brush(pixels);
    const std::optional<QPointF> origin = one_to_one_origin(painter.deviceTransform(), to, box,
                                                            image->width, image->height);
    if (as_it_is && origin) {
      const QTransform& to_device = painter.deviceTransform();
      brush.setTransform(QTransform::fromTranslate(origin->x(), origin->y())
                             .scale(1 / to_device.m11(), 1 / to_device.m22()));
      if (fill_laid_one_to_one(painter, pixels, box, r, brush, to_device.map(*origin))) {
        painter.restore();
        return;
      }
    } else {
      brush.setTransform(QTransform::fromTranslate(to.x(), to.y())
                             .scale(to.width() / image->width, to.height() / image->height));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawRoundedRect(box, r, r);
  } else {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(box, r, r);
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.drawImage(to, pixels);
  }
  painter.restore();
}

}  // namespace orvix_desktop::video
