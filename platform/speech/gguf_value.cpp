/*
 * Reads a metadata value of any integer type as one unsigned number, and builds string arrays in
 * the form the parser gives decoded ones.
 */
#include "platform/speech/gguf_value.h"

#include <type_traits>

namespace speech {

std::optional<std::uint64_t> GgufValue::as_unsigned() const {
  return std::visit(
      [](const auto& v) -> std::optional<std::uint64_t> {
        using T = std::decay_t<decltype(v)>;
        // C++ counts bool as integral, so it is ruled out by name.
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
          if constexpr (std::is_signed_v<T>) {
            // Without this, an I8 of -1 would become 18446744073709551615.
            if (v < 0) return std::nullopt;
          }
          return static_cast<std::uint64_t>(v);
        } else {
          return std::nullopt;
        }
      },
      value);
}

GgufValue gguf_string_array(const std::vector<std::string>& items) {
  GgufArray array{.type = GgufType::String, .count = items.size(), .items = {}};
  array.items.reserve(items.size());
  for (const auto& item : items) array.items.push_back(GgufValue{item});
  return GgufValue{std::move(array)};
}

}  // namespace speech
