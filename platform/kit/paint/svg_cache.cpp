/*
 * Rasterises SVG assets on demand and keeps the results in a map, failures included, so a missing
 * or invalid asset is not loaded again while its null image stays cached.
 */
#include "platform/kit/paint/svg_cache.h"

#include <QPainter>
#include <QSvgRenderer>

namespace kit {

SvgCache::SvgCache(AssetSource source) : source_(std::move(source)) {}

const QImage& SvgCache::get(const std::string& path, int width, int height,
                            std::optional<Color> tint) {
  auto key = std::tuple{path, width, height,
                        tint ? std::optional(tint->to_argb32()) : std::optional<std::uint32_t>()};
  if (auto it = images_.find(key); it != images_.end()) return it->second;
  // A full cache is emptied whole, which ends every reference returned earlier; use an image
  // before the next call that may miss.
  if (images_.size() >= kMaxImages) images_.clear();

  QImage image;
  std::optional<QByteArray> bytes = source_ ? source_(path) : std::nullopt;
  if (bytes && width > 0 && height > 0) {
    QSvgRenderer renderer(*bytes);
    if (renderer.isValid()) {
      image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      // Scoped to this block so that painting has ended before the image is moved into the map.
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      renderer.render(&painter, QRectF(0, 0, width, height));
      if (tint) {
        // Keep the shape's coverage, take the colour from the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), QColor::fromRgba(tint->to_argb32()));
      }
    }
  }
  return images_.emplace(std::move(key), std::move(image)).first->second;
}

}  // namespace kit
