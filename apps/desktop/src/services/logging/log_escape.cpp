/*
 * Finds and rewrites the characters that could break up a log line, working on code points and not
 * on single bytes. Both public functions use decode_one and is_escaped, which keeps their answers
 * in agreement: one only asks, the other builds the new text. The check passes over printable
 * ASCII without decoding and stops at the first hit, so ordinary text needs no new string.
 */
#include "apps/desktop/src/services/logging/log_escape.h"

#include <fmt/format.h>

#include <cstdint>

namespace orvix_desktop::logging {
namespace {

// The length of the valid UTF-8 sequence at the start of `text` and its code point, or a
// length of 0 when the first byte does not start one (stray continuation, overlong form,
// surrogate, beyond U+10FFFF, cut short).
struct Decoded {
  std::size_t length = 0;
  char32_t code = 0;
};

// Needs at least one byte in text. For 0xc3 0xa9 the lead byte gives length 2 and the bits 3, and
// the second byte makes that (3 << 6) | 0x29 = 0xe9.
Decoded decode_one(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return {1, lead};
  std::size_t length = 0;
  char32_t code = 0;
  char32_t least = 0;
  if ((lead & 0xe0) == 0xc0) {
    length = 2, code = lead & 0x1f, least = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3, code = lead & 0x0f, least = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return {};
  }
  if (text.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return {};
    code = (code << 6) | (byte(i) & 0x3f);
  }
  // The least value catches overlong forms: 0xc0 0x80 decodes to 0, which is below 0x80, and is
  // refused.
  if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return {};
  return {length, code};
}

bool is_escaped(char32_t code) {
  return code < 0x20 || (code >= 0x7f && code <= 0x9f) || code == 0x2028 || code == 0x2029;
}

}  // namespace

bool needs_log_escape(std::string_view text) {
  bool found = false;
  for (std::size_t at = 0; at < text.size() && !found;) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    if (lead >= 0x20 && lead < 0x7f) {
      ++at;  // the common case: plain ASCII
      continue;
    }
    const Decoded one = decode_one(text.substr(at));
    found = one.length == 0 || is_escaped(one.code);
    // A length of 0 does not move the position, but found is then true and ends the loop.
    at += one.length;
  }
  return found;
}

std::string escape_log_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t at = 0; at < text.size();) {
    const Decoded one = decode_one(text.substr(at));
    if (one.length == 0) {
      out += fmt::format("\\x{:02x}", static_cast<std::uint8_t>(text[at]));
      // Only one byte is passed over, so decoding starts afresh at the next: 0xe2 0x82 followed by
      // "A" gives "\xe2", "\x82" and then a plain "A".
      at += 1;
      continue;
    }
    if (!is_escaped(one.code)) {
      out.append(text.substr(at, one.length));
    } else if (one.code == '\n') {
      out += "\\n";
    } else if (one.code == '\r') {
      out += "\\r";
    } else if (one.code == '\t') {
      out += "\\t";
    } else if (one.code < 0x80) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned>(one.code));
    } else {
      out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(one.code));
    }
    at += one.length;
  }
  return out;
}

}  // namespace orvix_desktop::logging
