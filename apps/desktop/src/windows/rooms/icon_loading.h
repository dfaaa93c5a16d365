// Loading a room icon from a file the user chose: the limits are checked in a fixed order, each
// before anything it guards is read or allocated (the name, the file's kind and size, the bytes,
// the format from its signature, the decoder's side limit, the pixel count, the decoded size),
// then the image is decoded through Qt's image plugins, shrunk and turned upright.
//
// Runs on a background thread; touches nothing but the file and its own memory.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "apps/desktop/src/windows/rooms/icon_image.h"

namespace orvix_desktop::rooms {

inline constexpr std::uint64_t kMaxIconFileBytes = 10'485'760;  // 10 MiB
inline constexpr std::uint32_t kMaxIconDecodeSide = 8192;
inline constexpr std::uint64_t kMaxIconPixels = 24'000'000;
inline constexpr std::uint64_t kIconDecodeBudgetBytes = 100'663'296;  // 96 MiB

inline constexpr const char* kChooseIconFormatText = "Choose a PNG, JPG or WebP image.";
inline constexpr const char* kIconFileTooLargeText = "Choose an image smaller than 10 MB.";
inline constexpr const char* kIconTooManyPixelsText =
    "Choose an image no larger than 24 megapixels.";
inline constexpr const char* kIconNotAFileText = "Choose an image file.";

enum class IconFormat : std::uint8_t { Png, Jpeg, WebP };

// Whether the file name's extension is png, jpg, jpeg or webp (ASCII letters in any case).
[[nodiscard]] bool has_icon_extension(const std::filesystem::path& path);

// The format named by the first bytes (up to 16), or none for anything else.
[[nodiscard]] std::optional<IconFormat> sniff_icon_format(std::span<const std::uint8_t> head);

// The icon in the file at `path`, or the sentence that says why not.
[[nodiscard]] std::expected<IconImage, std::string> load_room_icon(
    const std::filesystem::path& path);

// The same over bytes already in memory (from step 5 on: the format, the decoder, the limits).
[[nodiscard]] std::expected<IconImage, std::string> decode_room_icon(
    std::span<const std::uint8_t> bytes);

}  // namespace orvix_desktop::rooms
