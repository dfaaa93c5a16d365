/*
 * Appends JSON tokens to one string, placing commas and line breaks from state kept between calls.
 * has_members_ holds a flag per open container and after_key_ says that a key is waiting for its
 * value; before_value() consults both ahead of each value, key or opening bracket. Callers keep
 * the nesting right: a close needs a matching open, and a value inside an object needs a key()
 * before it.
 */
#include "core/json/text_writer.h"

#include <charconv>

namespace orvix_core::json {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it is ill-formed
// (overlong forms, surrogates and values above U+10FFFF included).
std::size_t utf8_sequence(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // The bounds test makes a sequence cut off by the end of the text ill-formed instead of reading
  // past it.
  const auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char lead = b(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return cont(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (lead == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (lead == 0xED && b(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (lead == 0xF0 && b(1) < 0x90) return 0;   // overlong
    if (lead == 0xF4 && b(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  // Stray continuation bytes (80 to BF), the overlong leads C0 and C1, and F5 to FF end here.
  return 0;
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    // Copy the run of characters that need no escape in one go.
    std::size_t plain = i;
    while (plain < text.size()) {
      const auto p = static_cast<unsigned char>(text[plain]);
      if (p < 0x20 || p >= 0x80 || p == '"' || p == '\\') break;
      ++plain;
    }
    if (plain > i) {
      out.append(text.substr(i, plain - i));
      i = plain;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t length = utf8_sequence(text.substr(i));
      if (length == 0) {
        out.append(kReplacement);
        // Only one byte is skipped, so a cut-off E2 82 yields two replacement characters.
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\r':
        out.append("\\r");
        break;
      default:
        if (c < 0x20) {
          out.append("\\u00");
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
}

void TextWriter::new_line(std::size_t depth) {
  if (indent_ <= 0) return;
  out_.push_back('\n');
  out_.append(depth * static_cast<std::size_t>(indent_), ' ');
}

void TextWriter::before_value() {
  // key() has already placed the comma and line break, so its value adds neither.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_members_.empty()) return;  // the top-level value
  if (has_members_.back()) out_.push_back(',');
  has_members_.back() = true;
  new_line(has_members_.size());
}

void TextWriter::key(std::string_view name) {
  before_value();
  append_string(out_, name);
  out_.append(indent_ > 0 ? ": " : ":");
  after_key_ = true;
}

void TextWriter::open(char bracket) {
  // Must run before the push, so that the comma and the flag go to the parent and not to the new
  // container.
  before_value();
  out_.push_back(bracket);
  has_members_.push_back(false);
}

void TextWriter::close(char bracket) {
  const bool had_members = has_members_.back();
  has_members_.pop_back();
  // The container is popped first, so the bracket lines up with its parent's members; an empty one
  // stays "{}" or "[]".
  if (had_members) new_line(has_members_.size());
  out_.push_back(bracket);
  // Size is checked only when a container closes, so a piece can exceed kSinkPiece.
  if (sink_ && out_.size() >= kSinkPiece) drain();
}

void TextWriter::drain() {
  if (!sink_failed_ && !out_.empty() && !sink_(out_)) sink_failed_ = true;
  // Cleared even after a failure, so dropped text does not pile up.
  out_.clear();
}

bool TextWriter::finish() {
  if (sink_) drain();
  return !sink_failed_;
}

void TextWriter::value(std::string_view text) {
  before_value();
  append_string(out_, text);
}

void TextWriter::value(bool flag) {
  before_value();
  out_.append(flag ? "true" : "false");
}

void TextWriter::value(std::uint64_t number) {
  before_value();
  // The longest results, 18446744073709551615 and -9223372036854775808, take 20 characters, so
  // to_chars cannot run out of room.
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
  out_.append(buffer, end);
}

void TextWriter::value(std::int64_t number) {
  before_value();
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
  out_.append(buffer, end);
}

void TextWriter::null() {
  before_value();
  out_.append("null");
}

}  // namespace orvix_core::json
