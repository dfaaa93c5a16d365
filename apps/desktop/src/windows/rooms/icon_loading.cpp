/*
 * Turns a chosen file, or bytes already in memory, into an icon ready for the crop. load_room_icon
 * vets the name and the open file, reads it within the size limit and hands the bytes to
 * decode_room_icon, which checks the signature and the declared dimensions before decoding, then
 * shrinks and turns the pixels. A failure at any step ends the load with a text in place of the
 * icon. The order of the checks matters, because each one bounds the memory or the work of those
 * after it.
 */
#include "apps/desktop/src/windows/rooms/icon_loading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "apps/desktop/src/windows/rooms/icon_fit.h"

namespace orvix_desktop::rooms {
namespace {

std::string os_error(int error) { return std::error_code(error, std::system_category()).message(); }

// Owns the descriptor so that each early return closes it. close() may also be called ahead of the
// destructor: it sets the descriptor to -1, so the second call does nothing.
class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  ~FileCloser() { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The stored orientation as Qt's reader reports it from the EXIF data.
IconOrientation orientation_of(QImageIOHandler::Transformations t) {
  // The flags are compared as one number, because the combined turns are values of their own; no
  // transformation falls to the default.
  switch (static_cast<int>(t)) {
    case QImageIOHandler::TransformationMirror:
      return IconOrientation::MirrorLeftRight;
    case QImageIOHandler::TransformationFlip:
      return IconOrientation::MirrorTopBottom;
    case QImageIOHandler::TransformationRotate180:
      return IconOrientation::Rotate180;
    case QImageIOHandler::TransformationRotate90:
      return IconOrientation::Rotate90;
    case QImageIOHandler::TransformationFlipAndRotate90:  // EXIF 5: the transpose
      return IconOrientation::Rotate90Mirror;
    case QImageIOHandler::TransformationMirrorAndRotate90:  // EXIF 7: the transverse
      return IconOrientation::Rotate270Mirror;
    case QImageIOHandler::TransformationRotate270:
      return IconOrientation::Rotate270;
    default:
      return IconOrientation::Upright;
  }
}

const char* qt_format_name(IconFormat format) {
  switch (format) {
    case IconFormat::Png:
      return "png";
    case IconFormat::Jpeg:
      return "jpeg";
    case IconFormat::WebP:
      return "webp";
  }
  // Reached only by a value outside the enum.
  return "png";
}

std::string reader_error(const QImageReader& reader) {
  std::string text = reader.errorString().toStdString();
  return text.empty() ? std::string("the image could not be read") : text;
}

}  // namespace

bool has_icon_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name == "..") return false;
  const auto dot = name.rfind('.');
  // A name without a dot, or with its only dot in front such as ".png", has no extension;
  // "photo.tar.PNG" counts as png.
  if (dot == std::string::npos || dot == 0) return false;
  std::string extension = name.substr(dot + 1);
  std::ranges::transform(extension, extension.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return extension == "png" || extension == "jpg" || extension == "jpeg" || extension == "webp";
}

// Matches signatures at fixed offsets. A head too short for a signature simply does not match, so
// empty input gives none.
std::optional<IconFormat> sniff_icon_format(std::span<const std::uint8_t> head) {
  const auto starts = [&](std::size_t at, std::string_view magic) {
    return head.size() >= at + magic.size() &&
           std::equal(magic.begin(), magic.end(), head.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  };
  if (starts(0, "\x89PNG\r\n\x1a\n")) return IconFormat::Png;
  if (starts(0, "\xFF\xD8\xFF")) return IconFormat::Jpeg;
  // The four bytes between the two tags hold the RIFF chunk's size, which differs from file to
  // file, so they are left out of the comparison.
  if (starts(0, "RIFF") && starts(8, "WEBP")) return IconFormat::WebP;
  return std::nullopt;
}

std::expected<IconImage, std::string> load_room_icon(const std::filesystem::path& path) {
  if (!has_icon_extension(path)) return std::unexpected(kChooseIconFormatText);
  // Not blocking on open: a FIFO or a device with an image's name must not hang the load.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(os_error(errno));
  FileCloser closer(fd);
  struct stat info {};
  // Asks the open descriptor, not the path, so kind and size belong to the very file that is read
  // below, even if the path is replaced meanwhile.
  if (::fstat(fd, &info) != 0) return std::unexpected(os_error(errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected(kIconNotAFileText);
  if (static_cast<std::uint64_t>(info.st_size) > kMaxIconFileBytes) {
    return std::unexpected(kIconFileTooLargeText);
  }
  // One byte past the limit is read so that a file that grew since is caught.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t filled = 0;
  // Reads until the end of the file or one byte past the limit. A file of 1000 bytes gets a buffer
  // of 1001: the free byte lets the next read return 0 and end the loop without growing. If the
  // file grew, the buffer doubles, but never beyond the limit plus one.
  while (filled < kMaxIconFileBytes + 1) {
    if (filled == bytes.size())
      bytes.resize(std::min<std::size_t>(bytes.size() * 2, kMaxIconFileBytes + 1));
    const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      // A signal interrupted the read before any byte arrived; try again.
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  // The descriptor is not needed for decoding, so it is released before that longer step.
  closer.close();
  if (filled > kMaxIconFileBytes) return std::unexpected(kIconFileTooLargeText);
  bytes.resize(filled);
  return decode_room_icon(bytes);
}

std::expected<IconImage, std::string> decode_room_icon(std::span<const std::uint8_t> bytes) {
  const auto format = sniff_icon_format(bytes.first(std::min<std::size_t>(bytes.size(), 16)));
  if (!format) return std::unexpected(kChooseIconFormatText);

  // Wraps the bytes without copying them, so they must stay alive and unchanged until the decoding
  // is over.
  const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<qsizetype>(bytes.size()));
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, qt_format_name(*format));
  // Qt would turn the image at full size; the orientation is applied after shrinking instead, on
  // far fewer pixels.
  reader.setAutoTransform(false);
  if (!reader.canRead()) return std::unexpected(reader_error(reader));
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return std::unexpected(reader_error(reader));
  const auto width = static_cast<std::uint64_t>(size.width());
  const auto height = static_cast<std::uint64_t>(size.height());
  // The product is computed in 64 bits, so the pixel count below cannot overflow.
  if (width > kMaxIconDecodeSide || height > kMaxIconDecodeSide) {
    return std::unexpected("the image is more than 8192 pixels wide or high");
  }
  if (width * height > kMaxIconPixels) return std::unexpected(kIconTooManyPixelsText);
  // The decoded pixels in the file's own layout (8 bytes a pixel for 16-bit RGBA) come out of
  // the decoder's budget before any of them is decoded.
  const QImage::Format layout = reader.imageFormat();
  const std::uint64_t pixel_bytes =
      layout == QImage::Format_Invalid
          ? 4
          : std::max<std::uint64_t>(1, QImage::toPixelFormat(layout).bitsPerPixel() / 8);
  // An image of 6000 x 4000 just meets the pixel limit: at 4 bytes a pixel it needs 96,000,000
  // bytes and passes, at 8 bytes it needs 192,000,000 and is refused.
  if (width * height * pixel_bytes > kIconDecodeBudgetBytes) {
    return std::unexpected("the decoded image would need more than 96 MiB of memory");
  }
  const IconOrientation orientation = orientation_of(reader.transformation());
  QImage image;
  if (!reader.read(&image) || image.isNull()) return std::unexpected(reader_error(reader));
  buffer.close();

  // Fitting expects four bytes a pixel in the order R, G, B, A with straight alpha. A conversion
  // that fails leaves a null image, which the next check catches.
  image.convertTo(QImage::Format_RGBA8888);
  if (image.isNull() || image.format() != QImage::Format_RGBA8888) {
    return std::unexpected("the image's pixels could not be converted");
  }
  const std::span<const std::uint8_t> rows(image.constBits(),
                                           static_cast<std::size_t>(image.sizeInBytes()));
  RgbaPixels fitted = fit_icon_image(rows, static_cast<std::size_t>(image.bytesPerLine()),
                                     static_cast<std::uint32_t>(image.width()),
                                     static_cast<std::uint32_t>(image.height()), orientation);
  // Frees the full-size pixels before the display copy is allocated. `rows` points into them and
  // must not be used from here on.
  image = QImage();
  return make_icon_image(std::move(fitted.rgba), fitted.width, fitted.height);
}

}  // namespace orvix_desktop::rooms
