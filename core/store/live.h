#pragma once

// The live state of a room's call, as the service reports it (GET /rooms/live).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvix_core::store {

struct Live {
  std::uint64_t count = 0;  // people in the room's call now
  std::optional<std::vector<std::string>> names;
  std::optional<std::int64_t> since;  // kept as the service gives it
  // Never on the wire: set by whoever attaches the state to a room.
  std::int64_t received_at = 0;  // Unix seconds when the answer was applied
  std::uint64_t request_number = 0;
  bool operator==(const Live&) const = default;
};

}  // namespace orvix_core::store
