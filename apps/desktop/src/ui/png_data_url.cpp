/*
 * Turns a PNG data URL into an ARGB32 image, or gives nothing at the first step that fails. The
 * steps run from cheap to costly: length and prefix, base64, header size, then pixels.
 */
#include "apps/desktop/src/ui/png_data_url.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace orvix_desktop::ui {

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "Format_ARGB32 is stored B, G, R, A only here");

std::optional<QImage> png_data_url(std::string_view text) {
  if (text.size() < kPngDataUrlPrefix.size() || text.size() > kMaxPngDataUrlLength ||
      !text.starts_with(kPngDataUrlPrefix)) {
    return std::nullopt;
  }
  const std::string_view encoded = text.substr(kPngDataUrlPrefix.size());
  // Standard alphabet with padding: the length is a whole number of four-character groups.
  if (encoded.empty() || encoded.size() % 4 != 0) return std::nullopt;
  // The input is wrapped without a copy, so `text` must stay alive until decoding ends. The flag
  // makes one foreign character reject the whole text; by default it would be skipped.
  auto decoded = QByteArray::fromBase64Encoding(
      QByteArray::fromRawData(encoded.data(), static_cast<qsizetype>(encoded.size())),
      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;

  QBuffer buffer(&*decoded);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  // With both kinds of detection off, content in another image format fails and is not passed to
  // another decoder.
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  // The header gives the size before any pixel is decoded.
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > kMaxRoomPictureSide ||
      size.height() > kMaxRoomPictureSide) {
    return std::nullopt;
  }
  QImage image;
  if (!reader.read(&image) || image.isNull()) return std::nullopt;
  // PNGs may decode to palette, grey or other layouts; callers get one.
  image = image.convertToFormat(QImage::Format_ARGB32);
  if (image.isNull()) return std::nullopt;
  return image;
}

}  // namespace orvix_desktop::ui
