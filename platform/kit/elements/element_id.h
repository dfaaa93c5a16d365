// Element ids: a static name, or a name with an index (one per list row). An element with an id
// keeps its hover and press state across renders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kit {

struct ElementId {
  ElementId(const char* n) : name(n) {}             // NOLINT: ids are written as plain names
  ElementId(std::string n) : name(std::move(n)) {}  // NOLINT
  ElementId(std::string n, std::uint64_t i) : name(std::move(n)), index(i) {}
  std::string name;
  std::optional<std::uint64_t> index;
  friend bool operator==(const ElementId&, const ElementId&) = default;
  [[nodiscard]] std::uint64_t hash() const;
};

// The id path of an element with `id` below the element whose id path is `parent` (0 at the top).
// Hover, press and scroll state are kept under id paths.
[[nodiscard]] inline std::uint64_t child_global_id(std::uint64_t parent, const ElementId& id) {
  return parent ^ (id.hash() + 0x9e3779b97f4a7c15ULL + (parent << 6) + (parent >> 2));
}

}  // namespace kit
