// Room pictures: a saved room keeps its small picture as a PNG data URL; this turns the text back
// into an image the kit can draw, within fixed limits checked before anything large is allocated.
#pragma once

#include <QImage>
#include <cstddef>
#include <optional>
#include <string_view>

namespace orvix_desktop::ui {

inline constexpr std::string_view kPngDataUrlPrefix = "data:image/png;base64,";
inline constexpr std::size_t kMaxPngDataUrlLength = 90'000;
inline constexpr int kMaxRoomPictureSide = 128;

// The decoded picture, 8 bits per channel with straight alpha, stored blue, green, red, alpha
// (QImage::Format_ARGB32 on this little-endian platform); nothing when the text is not a PNG data
// URL within the limits. Failures are silent: the caller simply has no picture to show.
[[nodiscard]] std::optional<QImage> png_data_url(std::string_view text);

}  // namespace orvix_desktop::ui
