// Values of GGUF metadata: the scalar types, strings and arrays the format defines.
// Plain values; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace speech {

// Metadata value types as numbered in the file format.
enum class GgufType : std::uint32_t {
  U8 = 0,
  I8 = 1,
  U16 = 2,
  I16 = 3,
  U32 = 4,
  I32 = 5,
  F32 = 6,
  Bool = 7,
  String = 8,
  Array = 9,
  U64 = 10,
  I64 = 11,
  F64 = 12,
};

struct GgufValue;

struct GgufArray {
  GgufType type = GgufType::U8;
  // Number of elements in the file.
  std::uint64_t count = 0;
  // The elements; left empty (with `decoded` false) for arrays longer than the reader decodes,
  // such as a tokenizer's vocabulary, which the engine never needs.
  std::vector<GgufValue> items;
  bool decoded = true;
};

struct GgufValue {
  std::variant<std::uint8_t, std::int8_t, std::uint16_t, std::int16_t, std::uint32_t, std::int32_t,
               float, bool, std::string, GgufArray, std::uint64_t, std::int64_t, double>
      value;

  [[nodiscard]] GgufType type() const { return static_cast<GgufType>(value.index()); }
  [[nodiscard]] const std::string* as_string() const { return std::get_if<std::string>(&value); }
  [[nodiscard]] const GgufArray* as_array() const { return std::get_if<GgufArray>(&value); }
  // Any integer type whose value fits.
  [[nodiscard]] std::optional<std::uint64_t> as_unsigned() const;
};

struct GgufKeyValue {
  std::string key;
  GgufValue value;
};

// A list of strings as an array value, as the writer and tests need it.
[[nodiscard]] GgufValue gguf_string_array(const std::vector<std::string>& items);

}  // namespace speech
