/*
 * Picks the unit by size and rounds differently in each: 1 byte gives "1 KB", but 1,999,999 bytes
 * give "1 MB".
 */
#include "apps/desktop/src/ui/byte_size.h"

#include <fmt/format.h>

namespace orvix_desktop::ui {

std::string format_byte_size(std::uint64_t bytes) {
  if (bytes <= 999'999) return fmt::format("{} KB", (bytes + 999) / 1000);
  if (bytes <= 999'999'999) return fmt::format("{} MB", bytes / 1'000'000);
  return fmt::format("{:.1f} GB", static_cast<double>(bytes) / 1e9);
}

}  // namespace orvix_desktop::ui
