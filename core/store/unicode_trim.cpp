#include "core/store/unicode_trim.h"

#include <cstddef>
#include <cstdint>

namespace orvix_core::store {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the UTF-8 sequence of `length` bytes at `text`; false when ill-formed.
bool decode(std::string_view text, char32_t& out) {
  const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  switch (text.size()) {
    case 1:
      out = b(0);
      return b(0) < 0x80;
    case 2:
      out = (char32_t(b(0) & 0x1F) << 6) | (b(1) & 0x3F);
      return (b(0) & 0xE0) == 0xC0 && (b(1) & 0xC0) == 0x80 && out >= 0x80;
    case 3:
      out = (char32_t(b(0) & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
      return (b(0) & 0xF0) == 0xE0 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80 &&
             out >= 0x800;
    default:
      return false;  // no white space needs four bytes
  }
}

// Length of the white-space character at the start of `text`, or 0.
std::size_t leading_space(std::string_view text) {
  for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
    char32_t c = 0;
    if (decode(text.substr(0, length), c)) return is_white_space(c) ? length : 0;
  }
  return 0;
}

// Length of the white-space character at the end of `text`, or 0.
std::size_t trailing_space(std::string_view text) {
  for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
    char32_t c = 0;
    if (decode(text.substr(text.size() - length), c)) return is_white_space(c) ? length : 0;
  }
  return 0;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  while (std::size_t n = leading_space(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

}  // namespace orvix_core::store
