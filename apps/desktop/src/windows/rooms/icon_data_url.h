// The room icon as the service keeps it: a 128 x 128 RGBA PNG in a "data:image/png;base64,"
// address. Pure; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace orvix_desktop::rooms {

// Encodes `rgba` (128 x 128 x 4 bytes, straight alpha) as an 8-bit RGBA PNG in a data address;
// the encoder's error text when it cannot.
[[nodiscard]] std::expected<std::string, std::string> icon_data_url(
    std::span<const std::uint8_t> rgba);

}  // namespace orvix_desktop::rooms
