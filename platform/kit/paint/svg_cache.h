// SVG assets rasterised once per (asset, size, tint): icons tinted, pictures in their own colours.
//
// Main thread only. Assets come from the AssetSource given at construction (the program's
// embedded assets); an asset that is missing or not valid SVG draws nothing.
#pragma once

#include <QByteArray>
#include <QImage>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "platform/kit/style/color.h"

namespace kit {

using AssetSource = std::function<std::optional<QByteArray>(const std::string& path)>;

class SvgCache {
 public:
  explicit SvgCache(AssetSource source);

  // The asset at `width` x `height` device pixels, with every painted pixel in `tint` when one is
  // given; a null image when the asset cannot be drawn.
  [[nodiscard]] const QImage& get(const std::string& path, int width, int height,
                                  std::optional<Color> tint);
  [[nodiscard]] std::size_t size() const { return images_.size(); }

 private:
  static constexpr std::size_t kMaxImages = 512;
  AssetSource source_;
  std::map<std::tuple<std::string, int, int, std::optional<std::uint32_t>>, QImage> images_;
};

}  // namespace kit
