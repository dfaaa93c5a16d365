/*
 * Formats elapsed seconds and cuts the first word out of a text, stepping through it by whole
 * UTF-8 characters.
 */
#include "apps/desktop/src/state/call/text_helpers.h"

#include <fmt/format.h>

#include "core/text/white_space.h"

namespace orvix_desktop::call {

std::string format_duration(std::uint64_t seconds) {
  // The minutes aren't padded but the seconds are: 65 gives "1:05" and 3599 gives "59:59".
  if (seconds < 3600) return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
  return fmt::format("{}:{:02}:{:02}", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

std::string_view first_word(std::string_view text) {
  using orvix_core::text::leading_space_bytes;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t space = leading_space_bytes(text.substr(start));
    if (space == 0) break;
    start += space;
  }
  // Only white space, or nothing at all.
  if (start == text.size()) return text;
  std::size_t end = start;
  while (end < text.size() && leading_space_bytes(text.substr(end)) == 0) {
    // Step over one UTF-8 character: its lead byte tells its length.
    const auto lead = static_cast<unsigned char>(text[end]);
    // A stray continuation byte (0x80 to 0xBF) counts as one byte, so the loop still moves
    // forward.
    const std::size_t length = lead < 0x80    ? 1
                               : lead >= 0xF0 ? 4
                               : lead >= 0xE0 ? 3
                               : lead >= 0xC0 ? 2
                                              : 1;
    // Clamped, since a text cut off inside a character would put the end past its size.
    end = std::min(text.size(), end + length);
  }
  return text.substr(start, end - start);
}

}  // namespace orvix_desktop::call
