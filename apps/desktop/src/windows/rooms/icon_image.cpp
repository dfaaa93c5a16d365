#include "apps/desktop/src/windows/rooms/icon_image.h"

namespace orvix_desktop::rooms {

IconImage make_icon_image(std::vector<std::uint8_t> rgba, std::uint32_t width,
                          std::uint32_t height) {
  IconImage icon;
  icon.width = width;
  icon.height = height;
  icon.rgba = std::move(rgba);
  // The view over the bytes is copied at once, so the display image owns its pixels.
  icon.display = QImage(icon.rgba.data(), static_cast<int>(width), static_cast<int>(height),
                        static_cast<qsizetype>(width) * 4, QImage::Format_RGBA8888)
                     .copy();
  return icon;
}

}  // namespace orvix_desktop::rooms
