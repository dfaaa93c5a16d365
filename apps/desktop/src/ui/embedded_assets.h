// The SVG documents compiled into the program: the line icons (icon.h) and the mascot picture
// "vorq.svg". Nothing is read from disk; the bytes live in the program's Qt resources.
//
// Usage (start-up):
//   kit::run_application(argc, argv, {.assets = ui::EmbeddedAssets{}.source()}, set_up);
//
// A plain value without state; any thread may call it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/paint/svg_cache.h"

namespace orvix_desktop::ui {

inline constexpr std::string_view kMascotPath = "vorq.svg";

struct EmbeddedAssets {
  // The bytes of the asset whose path equals `path` exactly (case-sensitive, no normalisation, no
  // default extension), without copying; nothing for an unknown path.
  [[nodiscard]] std::optional<std::span<const char>> load_asset(std::string_view path) const;
  // The icon paths that begin with `prefix`, in member order; the mascot is never listed.
  [[nodiscard]] std::vector<std::string> list_assets(std::string_view prefix) const;
  // The asset source the UI kit draws SVG elements from.
  [[nodiscard]] kit::AssetSource source() const;
};

}  // namespace orvix_desktop::ui
