// The calls of one room in the local history, and the key that names one past call.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/store/history.h"

namespace orvix_desktop::home {

// The history items whose `room_id` is `room_id` (whole ids, byte for byte), in history order:
// position 0 is the room's newest call.
[[nodiscard]] std::vector<const orvix_core::store::HistoryItem*> calls_of_room(
    const std::vector<orvix_core::store::HistoryItem>& history, std::string_view room_id);

// What keeps a selected past call on the same call when newer calls come in front of it: its
// `ended_ms`, or its `started` when `ended_ms` is 0.
[[nodiscard]] inline std::uint64_t call_key_of(const orvix_core::store::HistoryItem& call) {
  return call.ended_ms != 0 ? call.ended_ms : call.started;
}

}  // namespace orvix_desktop::home
