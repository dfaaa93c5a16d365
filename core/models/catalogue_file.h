#pragma once

// A model catalogue read from a JSON file: local runs point the program at models served on
// this machine (the development server writes such a file) instead of the built-in catalogue.
//
//   {"speech": [MODEL, ...], "voice_activity": MODEL}
//   MODEL: {"id", "name", "maker", "licence", "note", "languages": [...], "file", "url",
//           "sha256", "size"}
//
// Every record is checked before it is used: a file name is one plain name inside the models
// folder, an address is https:// (http:// only to this machine), a digest is 64 lowercase
// hexadecimal characters, and the file is at most 16 GiB. Pure; any thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/models/model_error.h"
#include "core/models/speech_model.h"

namespace orvix_core::models {

inline constexpr std::uint64_t kMaxCatalogueFileBytes = 1 << 20;
inline constexpr std::uint64_t kMaxModelBytes = std::uint64_t{16} << 30;

[[nodiscard]] std::expected<Catalogue, ModelError> parse_catalogue(std::string_view text);

// Reads and parses the file (at most 1 MiB).
[[nodiscard]] std::expected<Catalogue, ModelError> read_catalogue_file(
    const std::filesystem::path& path);

}  // namespace orvix_core::models
