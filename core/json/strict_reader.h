#pragma once

// Strict JSON reading.
//
// `parse_strict` reads one JSON value from UTF-8 text and refuses what a lenient reader lets
// through: a byte-order mark, a key given twice in one object, anything but white space after
// the value, nesting deeper than `kMaxDepth`, ill-formed UTF-8 in strings and numbers that
// overflow a double. White space is space, tab, line feed and carriage return.
//
// Integers keep their exact value: non-negative ones become unsigned 64-bit numbers, negative
// ones signed 64-bit numbers. An integer outside both ranges is kept as a floating-point
// number, so a record reader refuses it for an integer field like a fraction.
//
// Pure function; safe on any thread.

#include <cstddef>
#include <functional>
#include <string_view>

#include "core/json/error.h"

namespace orvix_core::json {

inline constexpr std::size_t kMaxDepth = 512;

[[nodiscard]] Result<Value> parse_strict(std::string_view text);

// One array member of the root object that is handed out element by element as each is read,
// instead of being kept in the parsed value (where the array stays empty). A large document
// is then never held whole as a tree: the store's history is read call by call this way.
struct StreamedMember {
  std::string_view key;
  // Takes each element once it is complete, in order. An error ends the parse with it, its
  // path starting at the member's key and the element's index.
  std::function<Status(Value&& element)> take;
};

[[nodiscard]] Result<Value> parse_strict(std::string_view text, const StreamedMember& streamed);

}  // namespace orvix_core::json
