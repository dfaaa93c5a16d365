#include "apps/desktop/src/ui/embedded_assets.h"

#include <QByteArray>
#include <QResource>
#include <QString>

#include "apps/desktop/src/ui/icon.h"

namespace orvix_desktop::ui {
namespace {

// Where the build puts the assets inside the Qt resources (see the desktop's CMakeLists).
constexpr const char* kResourceRoot = ":/orvix/";

std::optional<std::span<const char>> resource_bytes(std::string_view path) {
  const QResource resource(QString(kResourceRoot) +
                           QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
  // The assets are stored uncompressed, so the bytes can be handed out where they lie.
  if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression) {
    return std::nullopt;
  }
  return std::span<const char>(reinterpret_cast<const char*>(resource.data()),
                               static_cast<std::size_t>(resource.size()));
}

}  // namespace

std::optional<std::span<const char>> EmbeddedAssets::load_asset(std::string_view path) const {
  // Only the table's paths are answered: the resource system's own path rules (folding of "//",
  // leading slashes) never widen what a caller can name.
  if (path == kMascotPath) return resource_bytes(path);
  for (const std::string_view icon : kIconPaths) {
    if (icon.size() == path.size() && icon == path) return resource_bytes(icon);
  }
  return std::nullopt;
}

std::vector<std::string> EmbeddedAssets::list_assets(std::string_view prefix) const {
  std::vector<std::string> paths;
  for (const std::string_view icon : kIconPaths) {
    if (icon.starts_with(prefix)) paths.emplace_back(icon);
  }
  return paths;
}

kit::AssetSource EmbeddedAssets::source() const {
  return [assets = *this](const std::string& path) -> std::optional<QByteArray> {
    auto bytes = assets.load_asset(path);
    if (!bytes) return std::nullopt;
    return QByteArray::fromRawData(bytes->data(), static_cast<qsizetype>(bytes->size()));
  };
}

}  // namespace orvix_desktop::ui
