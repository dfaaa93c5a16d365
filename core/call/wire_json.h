// The JSON text of peer messages, read exactly as the other clients expect.
//
// Messages between clients (transcript, poke) are read in two steps: the payload is scanned
// into a `WireValue` tree, then the message reader picks its fields from it. The tree keeps an
// object's members in order and keeps repeated keys, because the message readers decide what a
// repeated key means (a repeated field is refused, a repeated unknown key is not).
//
// The scanner refuses anything but one JSON value surrounded by white space, nesting deeper
// than `kMaxWireDepth`, ill-formed UTF-8 and bad escapes. Its errors end with the position of
// the fault (" at line L column C").
//
// Pure functions; safe on any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvix_core::call {

inline constexpr int kMaxWireDepth = 127;

struct WirePosition {
  std::size_t line = 1;
  std::size_t column = 0;
};

struct WireValue {
  enum class Kind { Null, Bool, UInt, Int, Float, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t uint = 0;  // non-negative integers that fit 64 bits
  std::int64_t sint = 0;   // negative integers that fit 64 bits
  double real = 0;         // numbers with a fraction or exponent, and integers too large
  std::string text;
  std::vector<WireValue> items;
  std::vector<std::pair<std::string, WireValue>> members;
  WirePosition at;   // where the value starts
  WirePosition end;  // just after the value (an object's closing brace)
};

// The error of a peer message: a short text in the peer protocol's wording.
struct WireError {
  std::string text;
};

template <class T>
using WireResult = std::expected<T, WireError>;

[[nodiscard]] WireResult<WireValue> scan_wire_json(std::string_view payload);

// " at line L column C".
[[nodiscard]] std::string position_suffix(const WirePosition& at);

// How a found value is named in errors: "null", "boolean `true`", "integer `5`",
// "floating point `4.2`", "string \"x\"", "sequence", "map".
[[nodiscard]] std::string describe_wire(const WireValue& value);

// Appends `text` as a JSON string: only `"` and `\` and control characters are escaped.
void append_wire_string(std::string& out, std::string_view text);

}  // namespace orvix_core::call
