/*
 * Implements cursor movement, offset conversion and the limited edit step of a text field as
 * functions over UTF-8 bytes that keep no state. The cluster functions open a fresh ICU iterator
 * on each call and fall back to stepping by character when that fails. Conversions to and from
 * UTF-16 walk the text from its start, so their cost grows with the offset. The edit step counts
 * its limit in characters, not in bytes or clusters.
 */
#include "platform/kit/text/text_edit.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace kit {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

// A character iterator over UTF-8 text; ICU reports UTF-8 byte offsets as native indices.
struct Breaks {
  // A null `bi` is the one sign of failure that callers check. ICU reads the caller's bytes in
  // place, so `text` must outlive this object.
  explicit Breaks(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return;
    bi = ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &status);
    if (U_FAILURE(status)) {
      bi = nullptr;
      return;
    }
    ubrk_setUText(bi, ut, &status);
    if (U_FAILURE(status)) {
      ubrk_close(bi);
      bi = nullptr;
    }
  }
  ~Breaks() {
    if (bi) ubrk_close(bi);
    if (ut) utext_close(ut);
  }
  // A copy would close the same ICU handles twice.
  Breaks(const Breaks&) = delete;
  UText* ut = nullptr;
  UBreakIterator* bi = nullptr;
};

// Character-wise fallbacks for when ICU cannot open an iterator (never seen in practice).
std::size_t previous_char(std::string_view text, std::size_t offset) {
  if (offset == 0) return 0;
  // Starts on the byte before `offset`, then backs up to a lead byte: in a 1-byte character
  // followed by a 2-byte one, offset 3 gives 1.
  std::size_t i = std::min(offset, text.size()) - 1;
  while (i > 0 && is_continuation(static_cast<unsigned char>(text[i]))) --i;
  return i;
}
std::size_t next_char(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return text.size();
  std::size_t i = offset + 1;
  while (i < text.size() && is_continuation(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

}  // namespace

std::size_t char_count(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return !is_continuation(static_cast<unsigned char>(c));
  }));
}

std::size_t previous_grapheme_boundary(std::string_view text, std::size_t offset) {
  if (offset == 0 || text.empty()) return 0;
  offset = std::min(offset, text.size());
  Breaks b(text);
  if (!b.bi) return previous_char(text, offset);
  const int32_t at = ubrk_preceding(b.bi, static_cast<int32_t>(offset));
  return at == UBRK_DONE ? 0 : static_cast<std::size_t>(at);
}

std::size_t next_grapheme_boundary(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return text.size();
  Breaks b(text);
  if (!b.bi) return next_char(text, offset);
  const int32_t at = ubrk_following(b.bi, static_cast<int32_t>(offset));
  return at == UBRK_DONE ? text.size() : static_cast<std::size_t>(at);
}

std::size_t snap_to_grapheme(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return text.size();
  if (offset == 0) return 0;
  Breaks b(text);
  if (!b.bi) return snap_to_char(text, offset);
  // For "e" with a combining accent and then "x", offset 1 starts a character but not a cluster,
  // so it moves back to 0, where snap_to_char would keep 1.
  if (ubrk_isBoundary(b.bi, static_cast<int32_t>(offset))) return offset;
  const int32_t at = ubrk_preceding(b.bi, static_cast<int32_t>(offset));
  return at == UBRK_DONE ? 0 : static_cast<std::size_t>(at);
}

std::size_t snap_to_char(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return text.size();
  while (offset > 0 && is_continuation(static_cast<unsigned char>(text[offset]))) --offset;
  return offset;
}

std::size_t offset_to_utf16(std::string_view text, std::size_t offset) {
  std::size_t units = 0;
  // With a 1-byte character followed by a 4-byte one, offset 2 gives 1 + 2 = 3 units.
  for (std::size_t i = 0; i < text.size() && i < offset;) {
    const std::size_t n = sequence_length(static_cast<unsigned char>(text[i]));
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return units;
}

std::size_t offset_from_utf16(std::string_view text, std::size_t utf16) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < text.size() && units < utf16) {
    const std::size_t n = sequence_length(static_cast<unsigned char>(text[i]));
    units += n == 4 ? 2 : 1;
    // The cap keeps the result within the text when its last sequence is cut short. With a 1-byte
    // character followed by a 4-byte one, 2 units give offset 5.
    i = std::min(text.size(), i + n);
  }
  return i;
}

std::size_t utf16_length(std::string_view text) { return offset_to_utf16(text, text.size()); }

EditResult edit_text(std::string_view content, ByteRange range, std::string_view text,
                     const EditLimits& limits) {
  // The end is clamped first and the start against it, so the subtraction below cannot wrap; a
  // start of 5 with an end of 2 becomes the empty range at 2.
  range.end = std::min(range.end, content.size());
  range.start = std::min(range.start, range.end);
  // The characters being replaced free their room: at a limit of 64, a full field with 3 selected
  // keeps 61 and can take 3.
  const std::size_t remaining =
      char_count(content) - char_count(content.substr(range.start, range.end - range.start));
  std::string accepted;
  // Content already at or over the limit takes nothing, and the unsigned subtraction below stays
  // above zero.
  if (remaining < limits.max_chars && !text.empty()) {
    const std::size_t allowed = limits.max_chars - remaining;
    std::size_t taken = 0;
    for (std::size_t i = 0; i < text.size() && taken < allowed;) {
      const std::size_t n =
          std::min(sequence_length(static_cast<unsigned char>(text[i])), text.size() - i);
      const auto c = static_cast<unsigned char>(text[i]);
      const bool printable_ascii = n == 1 && c >= 0x21 && c <= 0x7E;
      if (!limits.masked || printable_ascii) {
        accepted.append(text.substr(i, n));
        // Only accepted characters count: pasting "a b" into a masked field with room for 2 gives
        // "ab".
        ++taken;
      }
      i += n;
    }
  }
  EditResult result;
  result.inserted = accepted.size();
  result.content.reserve(content.size() - (range.end - range.start) + accepted.size());
  result.content.append(content.substr(0, range.start));
  result.content.append(accepted);
  result.content.append(content.substr(range.end));
  return result;
}

}  // namespace kit
