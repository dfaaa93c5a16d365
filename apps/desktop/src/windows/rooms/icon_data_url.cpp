/*
 * Packs the rendered crop into a data address in memory: raw pixels to PNG, PNG to base64, base64
 * behind the prefix.
 */
#include "apps/desktop/src/windows/rooms/icon_data_url.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include "apps/desktop/src/ui/png_data_url.h"
#include "apps/desktop/src/windows/rooms/icon_crop.h"

namespace orvix_desktop::rooms {

std::expected<std::string, std::string> icon_data_url(std::span<const std::uint8_t> rgba) {
  constexpr std::size_t kBytes = static_cast<std::size_t>(kIconSide) * kIconSide * 4;
  // The image below reads exactly this many bytes, so any other size has to be refused first.
  if (rgba.size() != kBytes) return std::unexpected("the icon is not 128 by 128 pixels");
  // A view over the caller's bytes, not a copy; it is used only within this call.
  const QImage image(rgba.data(), kIconSide, kIconSide, kIconSide * 4, QImage::Format_RGBA8888);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(image)) {
    return std::unexpected("could not encode the icon: " + writer.errorString().toStdString());
  }
  const QByteArray base64 = png.toBase64();
  std::string url(ui::kPngDataUrlPrefix);
  url.append(base64.constData(), static_cast<std::size_t>(base64.size()));
  return url;
}

}  // namespace orvix_desktop::rooms
