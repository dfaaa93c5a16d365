// The pure text rules of a single-line text field: characters, grapheme clusters, UTF-16 units
// and the one editing step with its character limit and secret filter.
//
// Offsets are UTF-8 byte offsets into the text; the platform's text input speaks UTF-16 code
// units and crosses over through offset_to_utf16 / offset_from_utf16. Grapheme clusters are
// ICU's extended grapheme clusters. No state, no display: safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kit {

struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
  [[nodiscard]] bool empty() const { return start == end; }
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// Unicode scalar values in `text` (bytes that are not UTF-8 continuation bytes).
[[nodiscard]] std::size_t char_count(std::string_view text);

// The largest cluster start below `offset`; 0 when there is none.
[[nodiscard]] std::size_t previous_grapheme_boundary(std::string_view text, std::size_t offset);
// The smallest cluster start above `offset`; the text's length when there is none.
[[nodiscard]] std::size_t next_grapheme_boundary(std::string_view text, std::size_t offset);
// `offset` clamped to the text and moved back to the start of the cluster it falls in (a stale
// hit-test or an input method may name a point inside a cluster).
[[nodiscard]] std::size_t snap_to_grapheme(std::string_view text, std::size_t offset);
// `offset` clamped to the text and moved back to the start of the character it falls in.
[[nodiscard]] std::size_t snap_to_char(std::string_view text, std::size_t offset);

// UTF-16 units of the characters that start before `offset` (one inside a character counts it).
[[nodiscard]] std::size_t offset_to_utf16(std::string_view text, std::size_t offset);
// The byte offset after the characters met while the UTF-16 count is below `utf16`: a count
// inside a surrogate pair gives the offset after that character, one past the text its length.
[[nodiscard]] std::size_t offset_from_utf16(std::string_view text, std::size_t utf16);
[[nodiscard]] std::size_t utf16_length(std::string_view text);

struct EditLimits {
  std::size_t max_chars = 64;
  // Secret entry: only printable ASCII without the space (U+0021..U+007E) is taken.
  bool masked = false;
};

struct EditResult {
  std::string content;       // the new text
  std::size_t inserted = 0;  // bytes of `text` accepted, placed at `range.start`
};

// Replaces `range` of `content` (ends on character boundaries, start <= end <= size) with the
// part of `text` that the limits accept: characters are taken in order, masked-out ones are
// skipped without counting, and the walk stops once the field would hold `max_chars`
// characters. The range is removed even when nothing is accepted.
[[nodiscard]] EditResult edit_text(std::string_view content, ByteRange range, std::string_view text,
                                   const EditLimits& limits);

}  // namespace kit
