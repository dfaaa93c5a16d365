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

}  // namespace kit
