// A room icon picked from a file: straight-alpha RGBA pixels at most 1024 on a side, and the
// display image the crop draws from the same pixels.
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

namespace orvix_desktop::rooms {

inline constexpr std::uint32_t kMaxIconSide = 1024;

struct IconImage {
  std::vector<std::uint8_t> rgba;  // width x height x 4, rows top to bottom
  std::uint32_t width = 0;         // 1..1024
  std::uint32_t height = 0;        // 1..1024
  QImage display;                  // one frame of the same pixels
};

// An IconImage over `rgba` (width x height x 4 bytes), with its display image made from a copy.
[[nodiscard]] IconImage make_icon_image(std::vector<std::uint8_t> rgba, std::uint32_t width,
                                        std::uint32_t height);

}  // namespace orvix_desktop::rooms
