#pragma once

// One room, as the service describes it and as the local store keeps it: the same record with
// the same eight keys in both places. The live state rides along in memory only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/live.h"

namespace orvix_core::store {

enum class RoomKind : std::uint8_t {
  Direct,  // a quick one-to-one call room
  Public,
  Private,  // also the kind of a record that gives none
};

// "direct", "public" or "private".
[[nodiscard]] std::string_view room_kind_name(RoomKind kind);

struct SavedRoom {
  std::optional<std::string> icon;  // the room's picture as the service gives it
  std::string id;
  std::string name;
  RoomKind kind = RoomKind::Private;
  std::string owner;                    // principal id of the owner; may be empty
  std::optional<std::int64_t> expires;  // while a quick-call link has not been kept
  std::optional<std::uint32_t> people;
  std::optional<std::uint32_t> invited;
  std::optional<Live> live_state;  // in memory only; never written
  bool operator==(const SavedRoom&) const = default;
};

}  // namespace orvix_core::store
