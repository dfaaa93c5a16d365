// Sizes of files and data usage in decimal units, as the history pages write them.
#pragma once

#include <cstdint>
#include <string>

namespace orvix_desktop::ui {

// Up to 999,999 bytes "{} KB" with the kilobytes rounded up (0 bytes give "0 KB"); up to
// 999,999,999 bytes "{} MB" rounded down; above that "{:.1} GB".
[[nodiscard]] std::string format_byte_size(std::uint64_t bytes);

}  // namespace orvix_desktop::ui
