/*
 * Strips white space from the ends of a UTF-8 text one character at a time. The two byte counters
 * measure a single character, and the trimmers cut that many bytes and ask again until the count
 * is 0, so mixed runs go too.
 */
#include "core/text/white_space.h"

#include <array>
#include <cctype>

namespace orvix_core::text {
namespace {

// Beyond ASCII: NEL, NBSP, Ogham space, the U+2000 block, line and paragraph separators, narrow
// NBSP, medium mathematical space, ideographic space.
constexpr std::array<std::string_view, 19> kWide = {
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
    "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};

}  // namespace

size_t trailing_space_bytes(std::string_view text) {
  if (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) return 1;
  // Each entry is one whole character in UTF-8: a text ending in U+3000 gives 3, one ending in
  // U+00A0 gives 2.
  for (const auto wide : kWide) {
    if (text.ends_with(wide)) return wide.size();
  }
  return 0;
}

size_t leading_space_bytes(std::string_view text) {
  if (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) return 1;
  for (const auto wide : kWide) {
    if (text.starts_with(wide)) return wide.size();
  }
  return 0;
}

std::string_view trim_white_space_end(std::string_view text) {
  while (const size_t n = trailing_space_bytes(text)) text.remove_suffix(n);
  return text;
}

std::string_view trim_white_space(std::string_view text) {
  while (const size_t n = leading_space_bytes(text)) text.remove_prefix(n);
  return trim_white_space_end(text);
}

}  // namespace orvix_core::text
