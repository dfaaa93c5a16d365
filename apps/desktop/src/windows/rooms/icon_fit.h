// Fitting a decoded room icon: shrunk by area averaging to within 1024 x 1024, then turned
// upright by its EXIF orientation. Pure; runs on the background thread of the icon load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace orvix_desktop::rooms {

// The eight EXIF orientations, as what turns the stored pixels upright.
enum class IconOrientation : std::uint8_t {
  Upright,
  Rotate90,  // a quarter turn clockwise
  Rotate180,
  Rotate270,  // three quarter turns clockwise
  MirrorLeftRight,
  MirrorTopBottom,
  Rotate90Mirror,   // a quarter turn, then mirrored left to right
  Rotate270Mirror,  // three quarter turns, then mirrored left to right
};

struct RgbaPixels {
  std::vector<std::uint8_t> rgba;  // width x height x 4, rows top to bottom, no padding
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The size a width x height image is shrunk to: itself within 1024 x 1024, else scaled by
// min(1024 / width, 1024 / height), halves rounded away from zero, at least 1 on each side.
[[nodiscard]] std::pair<std::uint32_t, std::uint32_t> fitted_icon_size(std::uint32_t width,
                                                                       std::uint32_t height);

// Shrinks 8-bit RGBA rows (`stride` bytes apart) to `fitted_icon_size`: each target pixel is the
// per-channel mean of the source block it covers, halves rounded up.
[[nodiscard]] RgbaPixels shrink_icon_pixels(std::span<const std::uint8_t> rows, std::size_t stride,
                                            std::uint32_t width, std::uint32_t height);

// The pixels turned upright; the quarter turns swap width and height.
[[nodiscard]] RgbaPixels orient_icon_pixels(RgbaPixels pixels, IconOrientation orientation);

// Both steps: shrink, then turn upright.
[[nodiscard]] RgbaPixels fit_icon_image(std::span<const std::uint8_t> rows, std::size_t stride,
                                        std::uint32_t width, std::uint32_t height,
                                        IconOrientation orientation);

}  // namespace orvix_desktop::rooms
